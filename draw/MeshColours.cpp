/*
 * Turns the difference between a shown mesh and a reference into one colour per face or per point.
 * ErrorsAgainstMesh measures it from two meshes and ErrorsFromGroundTruth converts figures already
 * measured; both give face angles in degrees and point distances in mean edge lengths, with NaN
 * where there is no figure. ColoursFor then maps one of the two lists to colours over a range, or
 * takes the colours stored in the points instead. The small functions at the top cycle the modes
 * and supply their words, ranges and labels.
 */
#include "draw/MeshColours.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "measure/EdgeLength.h"
#include "measure/FaceFan.h"
#include "support/InParallel.h"

// The cycle is Plain, Angle, Distance, File and back to Plain; without file colours, Distance goes
// straight back to Plain.
ColourMode NextColourMode(ColourMode mode, bool fileColours)
{
    switch (mode) {
    case ColourMode::Plain: return ColourMode::Angle;
    case ColourMode::Angle: return ColourMode::Distance;
    case ColourMode::Distance: return fileColours ? ColourMode::File : ColourMode::Plain;
    case ColourMode::File: return ColourMode::Plain;
    }
    // Reached only by a value outside the four enumerators, which restarts the cycle.
    return ColourMode::Plain;
}

const char* ColourModeWord(ColourMode mode)
{
    switch (mode) {
    case ColourMode::Plain: return "plain";
    case ColourMode::Angle: return "angle";
    case ColourMode::Distance: return "distance";
    case ColourMode::File: return "file";
    }
    return "plain";
}

const std::vector<float>& ColourRanges(ColourMode mode)
{
    // Degrees here, mean edge lengths in the next list. Function statics, so the returned
    // reference stays valid after the call.
    static const std::vector<float> angles = {5.0f, 10.0f, 30.0f, 90.0f};
    static const std::vector<float> distances = {0.05f, 0.1f, 0.3f, 1.0f};
    static const std::vector<float> none;
    return mode == ColourMode::Angle ? angles : mode == ColourMode::Distance ? distances : none;
}

float DefaultColourRange(ColourMode mode)
{
    return mode == ColourMode::Angle ? 30.0f : mode == ColourMode::Distance ? 0.3f : 0.0f;
}

std::string RangeLabel(ColourMode mode, float range)
{
    char text[64];
    // %g drops trailing zeros, so 30.0f in Angle mode reads "30 deg" and 0.05f in Distance mode
    // "0.05 le".
    std::snprintf(text, sizeof text, "%g %s", static_cast<double>(range), mode == ColourMode::Angle ? "deg" : "le");
    return text;
}

namespace {

// MeanEdgeLength's mean, its sum taken in runs of a fixed number of faces on
// threads and the runs' sums added in order: the same figure whatever the
// threads, close to MeanEdgeLength's but not always to the last bit.
double MeanEdgeLengthInRuns(const CMesh& mesh)
{
    const std::size_t kRunFaces = std::size_t(1) << 16;
    const std::size_t faces = static_cast<std::size_t>(mesh.nFaces);
    // Rounded up so that a partial last run counts: 65536 faces make one run, 65537 two, none
    // zero.
    const std::size_t runs = (faces + kRunFaces - 1) / kRunFaces;
    std::vector<double> sums(runs, 0.0);
    std::vector<long long> sides(runs, 0);
    auto run = [&](std::size_t r) {
        double sum = 0.0;
        long long n = 0;
        for (std::size_t i = r * kRunFaces, end = std::min(faces, i + kRunFaces); i < end; ++i) {
            const FACE_PLY& f = mesh.pFaces[i];
            // The modulo closes the outline, the last corner pairing with the first. A side shared
            // by two faces is added twice and counted twice.
            for (int k = 0; k < f.nVertex; ++k)
                sum += SideLength(mesh.pPoints[f.pVertex[k]], mesh.pPoints[f.pVertex[(k + 1) % f.nVertex]]);
            n += f.nVertex;
        }
        // A run writes only its own slots, so the threads need no lock.
        sums[r] = sum;
        sides[r] = n;
    };
    if (faces < kLightFacesForThreads) {
        for (std::size_t r = 0; r < runs; ++r) run(r);
    } else {
        InParallel(runs, run);
    }
    double sum = 0.0;
    long long n = 0;
    for (std::size_t r = 0; r < runs; ++r) {
        sum += sums[r];
        n += sides[r];
    }
    // A mesh without sides gives 0, which the caller takes as having no unit of length.
    return n ? sum / static_cast<double>(n) : 0.0;
}

} // namespace

// Compares by index: face f with face f, point i with point i. Without arrays in shown the lists
// come back empty; without them in reference they have full length but hold only NaN.
ErrorValues ErrorsAgainstMesh(const CMesh& shown, const CMesh& reference)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ErrorValues out;
    if (!shown.pPoints || !shown.pFaces) return out;
    out.faceDeg.assign(static_cast<size_t>(shown.nFaces), nan);
    out.pointLe.assign(static_cast<size_t>(shown.nPoints), nan);
    if (!reference.pPoints || !reference.pFaces) return out;

    const std::size_t faces = static_cast<std::size_t>(shown.nFaces);
    // A face list that differs anywhere leaves every face without a value.
    std::atomic<bool> facesDiffer{shown.nFaces != reference.nFaces || shown.nPoints != reference.nPoints};
    if (!facesDiffer) {
        InParallelLight(
            faces, 1,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t f = begin; f < end; ++f) {
                    const FACE_PLY& a = shown.pFaces[f];
                    const FACE_PLY& b = reference.pFaces[f];
                    if (a.nVertex != b.nVertex) {
                        // The return ends this block of faces only. Other blocks may already have
                        // stored angles, so the list is wiped after the loop.
                        facesDiffer = true;
                        return;
                    }
                    const Vec3d n = FanShapeOf(shown.pPoints, a.pVertex, a.nVertex).normal;
                    const Vec3d m = FanShapeOf(reference.pPoints, b.pVertex, b.nVertex).normal;
                    const double nn = n.x * n.x + n.y * n.y + n.z * n.z, mm = m.x * m.x + m.y * m.y + m.z * m.z;
                    // A zero normal has no direction to compare, so the face keeps its NaN.
                    if (nn == 0.0 || mm == 0.0) continue;
                    // Clamped: rounding can push a dot product of unit vectors past 1.
                    const double dot = std::max(-1.0, std::min(1.0, n.x * m.x + n.y * m.y + n.z * m.z));
                    // Perpendicular normals have dot 0 and give 90; opposite ones give 180.
                    out.faceDeg[f] = static_cast<float>(std::acos(dot) * 180.0 / 3.14159265358979323846);
                }
            },
            faces);
        if (facesDiffer) out.faceDeg.assign(faces, nan);
    }
    const double le = MeanEdgeLengthInRuns(reference);
    // Distances need equal point counts but not matching faces, so they can be present when the
    // angles are all NaN. The test on le prevents a division by zero.
    if (shown.nPoints == reference.nPoints && le > 0.0) {
        InParallelLight(
            static_cast<std::size_t>(shown.nPoints), 1,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    const POINT_PLY& p = shown.pPoints[i];
                    const POINT_PLY& q = reference.pPoints[i];
                    const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
                    // With le = 10, a point moved by (3, 4, 0) lies 5 away and gets 0.5.
                    out.pointLe[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / le);
                }
            },
            faces);
    }
    return out;
}

ErrorValues ErrorsFromGroundTruth(const GroundTruthErrors& errors, double meanEdgeLength)
{
    ErrorValues out;
    out.faceDeg.reserve(errors.faceAngleDeg.size());
    for (const double a : errors.faceAngleDeg) out.faceDeg.push_back(static_cast<float>(a));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A length that is zero, negative or NaN becomes NaN, and so does any distance divided by it.
    const double le = meanEdgeLength > 0.0 ? meanEdgeLength : nan;
    out.pointLe.reserve(errors.pointDistance.size());
    for (const double d : errors.pointDistance) out.pointLe.push_back(static_cast<float>(d / le));
    return out;
}

// Points that are all black count as having no colours; one channel above zero in one point is
// enough.
bool HasPointColours(const CMesh& mesh)
{
    if (!mesh.pPoints) return false;
    for (int i = 0; i < mesh.nPoints; ++i) {
        const POINT_PLY& p = mesh.pPoints[i];
        if (p.red > 0.0f || p.green > 0.0f || p.blue > 0.0f) return true;
    }
    return false;
}

namespace {

uint8_t Channel(float v, float scale)
{
    const float t = v * scale;
    // Written as a negation so that NaN also ends here. With the next test it keeps the cast
    // within range, since converting an out-of-range float to an integer is undefined.
    if (!(t > 0.0f)) return 0;
    if (t >= 255.0f) return 255;
    // Adding a half rounds to nearest: 0.5 at scale 255 is 127.5 and becomes 128.
    return static_cast<uint8_t>(t + 0.5f);
}

} // namespace

ElementColours ColoursFor(ColourMode mode, const CMesh& shown, const ErrorValues& errors, float range)
{
    ElementColours out;
    if (mode == ColourMode::Plain || !shown.pPoints || !shown.pFaces) return out;
    // Angles belong to faces; distances and file colours belong to points.
    out.perFace = mode == ColourMode::Angle;
    const size_t n = static_cast<size_t>(out.perFace ? shown.nFaces : shown.nPoints);
    out.colours.assign(n, kNoValue);
    if (mode == ColourMode::File) {
        if (!HasPointColours(shown)) return out;  // all kNoValue
        bool bytes = false;
        // One scale serves the whole mesh: a single channel above 1 means values up to 255,
        // otherwise they are fractions of 1. Deciding point by point would show dark points of a 0
        // to 255 mesh far too bright.
        for (size_t i = 0; i < n && !bytes; ++i) {
            const POINT_PLY& p = shown.pPoints[i];
            bytes = p.red > 1.0f || p.green > 1.0f || p.blue > 1.0f;
        }
        const float scale = bytes ? 1.0f : 255.0f;
        for (size_t i = 0; i < n; ++i) {
            const POINT_PLY& p = shown.pPoints[i];
            out.colours[i] = {Channel(p.red, scale), Channel(p.green, scale), Channel(p.blue, scale)};
        }
        return out;
    }
    const std::vector<float>& values = out.perFace ? errors.faceDeg : errors.pointLe;
    // Elements past the end of a shorter value list keep kNoValue, and surplus values are ignored.
    InParallelLight(
        std::min(n, values.size()), 1,
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) out.colours[i] = ColourOfValue(values[i], range);
        },
        static_cast<size_t>(shown.nFaces));
    return out;
}
