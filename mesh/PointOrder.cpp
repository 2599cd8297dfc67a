#include "mesh/PointOrder.h"

#include <cstdlib>

#include "mesh/Adjacency.h"
#include "support/CheckedAlloc.h"
#include "support/InParallel.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
// The points sampled, and how many faces apart two reads may lie to share
// the caches' recent cache lines.
const uint32_t kSamples = 64;
const uint32_t kCloseFaces = 64;
// Points numbered along the faces: this share of reads or more close in
// index order. An order that keeps under kCoherent close has faces numbered
// at random (a shuffled file: about a fifth), where it gains nothing.
const double kFollows = 15.0 / 16.0;
const double kCoherent = 0.75;
// Faces numbered at random leave about a sixth of a point's faces within a
// few faces of its first one; subdivisions about three quarters.
const double kNearFirst = 0.5;

} // namespace

double FaceReadsClose(const AdjacencyLists& lists, const uint32_t* order)
{
    if (lists.nPoints < 2) return 1.0;
    auto at = [order](uint32_t i) { return order ? order[i] : i; };
    uint64_t reads = 0, close = 0;
    for (uint32_t k = 0; k < kSamples; ++k) {
        const uint32_t i = 1 + uint32_t(uint64_t(k) * (lists.nPoints - 1) / kSamples);
        const IndexSpan before = lists.VertexFaces(at(i - 1));
        // Both lists ascend: one walk over the two, however long (a fan's
        // centre names every face).
        uint32_t j = 0;
        for (uint32_t f : lists.VertexFaces(at(i))) {
            ++reads;
            while (j < before.size() && before[j] + kCloseFaces < f) ++j;
            if (j < before.size() && before[j] <= f + kCloseFaces) ++close;
        }
    }
    return reads ? double(close) / double(reads) : 1.0;
}

// Whether a point's faces lie close to its first face: where they do not
// (faces numbered at random), no order by first face keeps them together.
bool FacesCloseToTheFirst(const AdjacencyLists& lists)
{
    uint64_t reads = 0, close = 0;
    for (uint32_t k = 0; k < kSamples; ++k) {
        const IndexSpan faces = lists.VertexFaces(uint32_t(uint64_t(k) * lists.nPoints / kSamples));
        for (uint32_t f : faces) {
            ++reads;
            if (f <= faces[0] + kCloseFaces) ++close;
        }
    }
    return double(close) >= kNearFirst * double(reads);
}

uint32_t* BuildPointOrder(const AdjacencyLists& lists)
{
    if (lists.nPoints < 2 || FaceReadsClose(lists, nullptr) >= kFollows || !FacesCloseToTheFirst(lists)) return nullptr;
    const uint32_t np = lists.nPoints;
    // A counting sort by run, in parts of consecutive points on threads, each
    // part with its own counters, so that a run keeps index order: the
    // counters stay in the caches where one per face would not.
    const std::size_t runs = lists.nFaces / kPointOrderRun + 2;  // the last for points without faces
    auto runOf = [&](uint32_t v) {
        const uint32_t first = lists.vertexFaceOffset[v], last = lists.vertexFaceOffset[v + 1];
        return first == last ? runs - 1 : lists.vertexFace[first] / kPointOrderRun;
    };
    const std::size_t parts = ParallelParts(np, std::size_t(1) << 16);
    uint32_t* count = static_cast<uint32_t*>(ScratchCalloc(parts * runs, sizeof(uint32_t), kContext));
    uint32_t* order;
    try {
        order = static_cast<uint32_t*>(MeshMalloc(np, sizeof(uint32_t), kContext));
    } catch (...) {
        ScratchFree(count);
        throw;
    }
    auto first = [&](std::size_t p) { return static_cast<uint32_t>(PartBegin(np, parts, p)); };
    InParallel(parts, [&](std::size_t p) {
        uint32_t* c = count + p * runs;
        for (uint32_t v = first(p); v < first(p + 1); ++v) ++c[runOf(v)];
    });
    // Each part's counters become where its points of each run go.
    uint32_t at = 0;
    for (std::size_t r = 0; r < runs; ++r)
        for (std::size_t p = 0; p < parts; ++p) {
            const uint32_t n = count[p * runs + r];
            count[p * runs + r] = at;
            at += n;
        }
    InParallel(parts, [&](std::size_t p) {
        uint32_t* c = count + p * runs;
        for (uint32_t v = first(p); v < first(p + 1); ++v) order[c[runOf(v)]++] = v;
    });
    ScratchFree(count);
    if (FaceReadsClose(lists, order) < kCoherent) {
        std::free(order);
        return nullptr;
    }
    return order;
}
