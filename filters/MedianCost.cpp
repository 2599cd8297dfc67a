/*
 * Estimates a median pass from adjacency counts alone, without computing a normal, and holds the
 * flags through which a pass is stopped. The estimate sums list lengths over the faces, counts the
 * distinct candidates of the costliest face, then turns the sum into seconds at a rate that
 * depends on whether lists can be kept. The warning text is made from that result.
 */
#include "filters/MedianCost.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "filters/MedianCandidates.h"

namespace {

// One request serves the whole process, while the outcome below is kept per thread, so a caller
// must ask on the thread that ran the pass.
std::atomic<bool> g_stop{false};
thread_local bool t_abandoned = false;

// Entries a face's candidates are gathered from: every entry of its corners' lists.
uint64_t WalkOf(const FACE_PLY& face, const AdjacencyLists& lists)
{
    uint64_t n = 0;
    // A face sharing two corners is counted twice, since this measures entries walked, not
    // distinct candidates.
    for (int c = 0; c < face.nVertex; ++c) n += lists.VertexFaces(face.pVertex[c]).size();
    return n;
}

std::string Duration(double seconds)
{
    char text[48];
    if (seconds < 120) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 2 * 3600) std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    else if (seconds < 2 * 86400) std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
    else std::snprintf(text, sizeof text, "%.0f days", seconds / 86400);
    return text;
}

} // namespace

MedianPassCost EstimateMedianPass(const CMeshAdjacent& mesh)
{
    MedianPassCost cost;
    if (!mesh.HasAdjacency()) return cost;
    const AdjacencyLists& lists = mesh.Lists();
    uint64_t longest = 0;
    for (uint32_t f = 0; f < lists.nFaces; ++f) {
        if (lists.FaceFaces(f).empty()) continue;
        ++cost.faces;
        const uint64_t walk = WalkOf(mesh.pFaces[f], lists);
        cost.work += walk;
        // Strictly greater, so the first of equal walks is kept: in a closed fan, where all tie,
        // that is face 0.
        if (walk > longest) {
            longest = walk;
            cost.largestFace = f;
        }
    }
    if (cost.faces) {
        // The longest walk's faces counted once each, without the face itself.
        std::vector<uint32_t> marks(lists.nFaces, 0);
        const FACE_PLY& face = mesh.pFaces[cost.largestFace];
        // Marked beforehand, so the face is not counted among its own candidates.
        marks[cost.largestFace] = 1;
        for (int c = 0; c < face.nVertex; ++c)
            for (uint32_t g : lists.VertexFaces(face.pVertex[c]))
                if (!marks[g]) {
                    marks[g] = 1;
                    ++cost.largest;
                }
    }
    cost.gathered = !CandidateListsWithinBudget(mesh.pFaces, lists);
    const double perEntry = cost.gathered ? kGatheredNanosecondsPerEntry : kKeptNanosecondsPerEntry;
    // For example, 10^12 gathered entries at 6 ns give 6000 s, which Duration prints as "100 min".
    cost.seconds = static_cast<double>(cost.work) * perEntry * 1e-9;
    return cost;
}

std::string LongMedianPassWarning(const MedianPassCost& cost)
{
    // Negated so that a NaN estimate gives no warning either.
    if (!(cost.seconds > kLongMedianPassSeconds)) return "";
    char text[256];
    std::snprintf(text, sizeof text,
                  "a median pass over %llu faces walks %.1e candidate entries, up to %u candidates a face "
                  "(face %llu): estimated %s a pass",
                  static_cast<unsigned long long>(cost.faces), static_cast<double>(cost.work), cost.largest,
                  static_cast<unsigned long long>(cost.largestFace), Duration(cost.seconds).c_str());
    return text;
}

std::atomic<bool>& MedianStopRequest() { return g_stop; }

bool MedianPassAbandoned() { return t_abandoned; }

void SetMedianPassAbandoned(bool abandoned) { t_abandoned = abandoned; }
