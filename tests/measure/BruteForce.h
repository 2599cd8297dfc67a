/*
 * Works out the figures of GroundTruthMetrics for a ground truth and a result mesh. Measure drives
 * the rest: it marks the feature faces, compares face normals if both meshes have the same faces,
 * and then takes distances from the points of each mesh to the surface of the other. FanOf gives a
 * face's area and normal, while Distance runs TriangleDistance2 over the fan triangles. NaN stands
 * for a figure without a value, and Div passes it on through the quotients. Nothing is kept
 * between calls, and corner indices are used unchecked, so they must be below the point count.
 */
#ifndef TORVANE_TESTS_MEASURE_BRUTEFORCE_H
#define TORVANE_TESTS_MEASURE_BRUTEFORCE_H

// The ground-truth measures transcribed from their definitions, with no
// index and no shared code: every point against every triangle, every edge
// from a map, the sums in the plainest order. O(n m); for small meshes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "measure/GroundTruthMetrics.h"
#include "measure/MeshView.h"

namespace brute {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct V {
    double x, y, z;
};
// Coordinates become doubles before any arithmetic, so the differences and products below are all
// taken in double precision.
inline V P(const POINT_PLY& p) { return {p.x, p.y, p.z}; }
inline V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V Add(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V Mul(V a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Squared, so that callers compare without roots and Distance takes a single one at the end.
inline double SegmentDistance2(V p, V a, V b)
{
    const V e = Sub(b, a), w = Sub(p, a);
    const double ee = Dot(e, e);
    // t is the place of the nearest point along the segment, held to 0..1; a segment of no length
    // uses its start. For a = (0,0,0), b = (2,0,0) and p = (3,1,0), 6 / 4 = 1.5 becomes 1, d is
    // (1,1,0) and the result 2.
    const double t = ee == 0.0 ? 0.0 : std::min(1.0, std::max(0.0, Dot(w, e) / ee));
    const V d = Sub(w, Mul(e, t));
    return Dot(d, d);
}

// The projection onto the plane from the 2 by 2 normal equations of the
// triangle's two sides; outside or flat, the nearest of the three sides.
inline double TriangleDistance2(V p, V a, V b, V c)
{
    const V e0 = Sub(b, a), e1 = Sub(c, a), w = Sub(p, a);
    const double g00 = Dot(e0, e0), g01 = Dot(e0, e1), g11 = Dot(e1, e1);
    // The squared length of the cross product of the two sides, so zero for a flat triangle, which
    // has no plane to project onto.
    const double det = g00 * g11 - g01 * g01;
    if (det > 0.0) {
        const double r0 = Dot(w, e0), r1 = Dot(w, e1);
        // Cramer's rule. With sides (2,0,0) and (0,2,0) from the origin and p = (0.5,0.5,1), det
        // is 16, r0 and r1 are 1, and s = t = 4 / 16 = 0.25; what remains is (0,0,1), a squared
        // distance of 1.
        const double s = (g11 * r0 - g01 * r1) / det, t = (g00 * r1 - g01 * r0) / det;
        if (s >= 0.0 && t >= 0.0 && s + t <= 1.0) {
            const V d = Sub(w, Add(Mul(e0, s), Mul(e1, t)));
            return Dot(d, d);
        }
    }
    // If the projection falls outside, the nearest point of the triangle lies on its border, so
    // the three sides are enough.
    return std::min({SegmentDistance2(p, a, b), SegmentDistance2(p, b, c), SegmentDistance2(p, c, a)});
}

// d(p, S) over every fan triangle of every face of s; NaN without one.
inline double Distance(const POINT_PLY& p, const MeshView& s)
{
    double best = std::numeric_limits<double>::infinity();
    bool any = false;
    for (int f = 0; f < s.nFaces; ++f) {
        const FACE_PLY& face = s.faces[f];
        // Corner 0 is common to all triangles of the fan: a quad gives (0,1,2) and (0,2,3). A face
        // with fewer than three corners gives none and leaves any as it was.
        for (int k = 1; k + 1 < face.nVertex; ++k) {
            any = true;
            best = std::min(best, TriangleDistance2(P(p), P(s.points[face.pVertex[0]]), P(s.points[face.pVertex[k]]),
                                                    P(s.points[face.pVertex[k + 1]])));
        }
    }
    return any ? std::sqrt(best) : kNaN;
}

// The area and the direction are summed separately, so a face can have an area above zero and
// still no normal.
struct Fan {
    double area;
    V normal;  // zero without direction
};

inline Fan FanOf(const MeshView& m, int f)
{
    const FACE_PLY& face = m.faces[f];
    Fan out{0.0, {0, 0, 0}};
    V sum{0, 0, 0};
    // Each cross product is twice its triangle's area long, so larger triangles weigh more in the
    // direction. Triangles facing opposite ways cancel in sum but still add up in area.
    for (int k = 1; k + 1 < face.nVertex; ++k) {
        const V n = Cross(Sub(P(m.points[face.pVertex[k]]), P(m.points[face.pVertex[0]])),
                          Sub(P(m.points[face.pVertex[k + 1]]), P(m.points[face.pVertex[0]])));
        out.area += 0.5 * std::sqrt(Dot(n, n));
        sum = Add(sum, n);
    }
    const double l = std::sqrt(Dot(sum, sum));
    if (l > 0.0) out.normal = {sum.x / l, sum.y / l, sum.z / l};
    return out;
}

inline bool Zero(V n) { return n.x == 0.0 && n.y == 0.0 && n.z == 0.0; }

// Expects unit vectors. Rounding can take the product of two equal normals just past 1, where acos
// would give NaN, hence the clamp.
inline double AngleDeg(V a, V b)
{
    return std::acos(std::min(1.0, std::max(-1.0, Dot(a, b)))) * 180.0 / 3.14159265358979323846;
}

// A face is a feature face if some edge of it joins two faces whose normals differ by more than
// featureDeg.
inline std::vector<bool> FeatureFaces(const MeshView& gt, double featureDeg)
{
    // The key holds the smaller index first, so both directions of an edge meet in one entry. The
    // set lists a face once even if it passes the edge twice.
    std::map<std::pair<uint32_t, uint32_t>, std::set<int>> edges;
    for (int f = 0; f < gt.nFaces; ++f) {
        const FACE_PLY& face = gt.faces[f];
        for (int k = 0; k < face.nVertex; ++k) {
            const uint32_t u = face.pVertex[k], v = face.pVertex[(k + 1) % face.nVertex];
            // A corner repeated in a row makes an edge of no length, which joins nothing.
            if (u != v) edges[{std::min(u, v), std::max(u, v)}].insert(f);
        }
    }
    std::vector<bool> feature(static_cast<size_t>(gt.nFaces), false);
    for (const auto& e : edges) {
        // Below any angle, so an edge with one face, or with no two usable normals, marks nothing
        // as long as featureDeg is not negative.
        double largest = -1.0;
        for (int f : e.second)
            for (int g : e.second) {
                const V nf = FanOf(gt, f).normal, ng = FanOf(gt, g).normal;
                if (f < g && !Zero(nf) && !Zero(ng)) largest = std::max(largest, AngleDeg(nf, ng));
            }
        // Strictly above: at exactly 30 degrees with the default limit the edge does not count.
        // One sharp pair marks all faces at the edge, so with three faces there the third is
        // marked too.
        if (largest > featureDeg)
            for (int f : e.second) feature[f] = true;
    }
    return feature;
}

// An empty group has a count of 0, and its mean then becomes NaN instead of a division by zero.
inline double Div(double a, double b) { return b == 0.0 || std::isnan(b) ? kNaN : a / b; }

// Every figure of GroundTruthMetrics from its definition; perElement as
// GroundTruth::Measure gives it.
inline GroundTruthMetrics Measure(const MeshView& gt, const MeshView& result, double featureDeg = 30.0,
                                  GroundTruthErrors* perElement = nullptr)
{
    GroundTruthMetrics m;
    // Faces are matched by index and corner by corner, so the same polygon started at another
    // corner counts as different. The loops stop at the first difference, before a list of another
    // length could be read past its end.
    bool same = result.nFaces == gt.nFaces;
    for (int f = 0; same && f < gt.nFaces; ++f) {
        same = result.faces[f].nVertex == gt.faces[f].nVertex;
        for (int k = 0; same && k < gt.faces[f].nVertex; ++k)
            same = result.faces[f].pVertex[k] == gt.faces[f].pVertex[k];
    }
    const std::vector<bool> feature = FeatureFaces(gt, featureDeg);
    m.featureFaces = static_cast<double>(std::count(feature.begin(), feature.end(), true));

    // A face keeps NaN if it is skipped below, and all of them do if the faces do not match.
    std::vector<double> theta(static_cast<size_t>(result.nFaces), kNaN);
    if (same) {
        std::vector<double> angles;
        double gtArea = 0, weighted = 0, featureSum = 0, featureN = 0, smoothSum = 0, smoothN = 0, squares = 0;
        double over10 = 0, over30 = 0, flipped = 0;
        for (int f = 0; f < gt.nFaces; ++f) {
            const Fan a = FanOf(result, f), b = FanOf(gt, f);
            // Both tests are needed: a folded face can have an area and yet no direction.
            if (a.area == 0.0 || b.area == 0.0 || Zero(a.normal) || Zero(b.normal)) continue;
            const double t = AngleDeg(a.normal, b.normal);
            theta[f] = t;
            angles.push_back(t);
            // The weight is the area in the ground truth, so a result that shrinks or stretches a
            // face does not change how much it counts.
            gtArea += b.area;
            weighted += b.area * t;
            squares += t * t;
            (feature[f] ? featureSum : smoothSum) += t;
            (feature[f] ? featureN : smoothN) += 1;
            // Each comparison adds 0 or 1, and an angle of exactly 10 is not over 10.
            over10 += t > 10;
            over30 += t > 30;
            flipped += t > 90;
        }
        const double n = static_cast<double>(angles.size());
        double sum = 0;
        for (double t : angles) sum += t;
        m.facesCompared = n;
        m.facesDegenerate = gt.nFaces - n;
        m.flippedFaces = flipped;
        m.eaMeanDeg = Div(sum, n);
        m.eaRmsDeg = std::sqrt(Div(squares, n));
        m.eaAreaWeightedDeg = Div(weighted, gtArea);
        std::vector<double> sorted = angles;
        std::sort(sorted.begin(), sorted.end());
        // For an even count this is the upper of the two middle values: with four angles, index 2,
        // the third smallest.
        m.eaMedianDeg = sorted.empty() ? kNaN : sorted[sorted.size() / 2];
        m.eaMaxDeg = sorted.empty() ? kNaN : sorted.back();
        m.facesOver10Deg = Div(over10, n);
        m.facesOver30Deg = Div(over30, n);
        m.eaFeatureMeanDeg = Div(featureSum, featureN);
        m.eaSmoothMeanDeg = Div(smoothSum, smoothN);
    } else {
        m.facesCompared = m.facesDegenerate = m.flippedFaces = kNaN;
        m.eaMeanDeg = m.eaRmsDeg = m.eaAreaWeightedDeg = m.eaMedianDeg = m.eaMaxDeg = kNaN;
        m.facesOver10Deg = m.facesOver30Deg = m.eaFeatureMeanDeg = m.eaSmoothMeanDeg = kNaN;
    }

    double sides = 0, length = 0;
    for (int f = 0; f < gt.nFaces; ++f)
        for (int k = 0; k < gt.faces[f].nVertex; ++k) {
            // Goes round each face on its own, so an edge shared by two faces counts twice. The
            // modulo closes the polygon.
            const V d = Sub(P(gt.points[gt.faces[f].pVertex[(k + 1) % gt.faces[f].nVertex]]),
                            P(gt.points[gt.faces[f].pVertex[k]]));
            length += std::sqrt(Dot(d, d));
            sides += 1;
        }
    m.meanEdgeLength = sides > 0 ? length / sides : kNaN;
    // Start values far beyond the range of a float, so the first point replaces all six.
    V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (int i = 0; i < gt.nPoints; ++i) {
        const V p = P(gt.points[i]);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    m.bboxDiagonal = gt.nPoints ? std::sqrt(Dot(Sub(hi, lo), Sub(hi, lo))) : kNaN;

    // A(i): the areas of the faces at point i, each face once.
    std::vector<double> d(static_cast<size_t>(result.nPoints)), pointArea(static_cast<size_t>(result.nPoints), 0.0);
    double area = 0;
    for (int f = 0; f < result.nFaces; ++f) {
        const double a = FanOf(result, f).area;
        area += a;
        // The set drops repeated corners, so a face adds its area to a point once even if it names
        // the point twice.
        std::set<uint32_t> at(result.faces[f].pVertex, result.faces[f].pVertex + result.faces[f].nVertex);
        for (uint32_t i : at) pointArea[i] += a;
    }
    double weightedSquares = 0, sum = 0, largest = -1;
    for (int i = 0; i < result.nPoints; ++i) {
        d[i] = Distance(result.points[i], gt);
        weightedSquares += pointArea[i] * d[i] * d[i];
        sum += d[i];
        // std::max keeps its first argument when the second is NaN, so distances without a value
        // leave largest alone.
        largest = std::max(largest, d[i]);
    }
    // The other direction: a part of the ground truth that the result lacks shows only from the
    // ground truth's own points.
    for (int j = 0; j < gt.nPoints; ++j) largest = std::max(largest, Distance(gt.points[j], result));
    // Distance is NaN exactly when the mesh has no fan triangle, so any point will do as a probe,
    // here the origin.
    const bool gtSurface = !std::isnan(Distance(POINT_PLY{}, gt));
    const bool resultSurface = !std::isnan(Distance(POINT_PLY{}, result));
    // A triangle's area is counted at three points, hence the 3. One triangle of area 2 with all
    // distances 0.5 gives 3 * 2 * 0.25 = 1.5, divided by 6 is 0.25, and the root is 0.5 again.
    m.ev = gtSurface ? std::sqrt(Div(weightedSquares, 3 * area)) : kNaN;
    m.evLe = Div(m.ev, m.meanEdgeLength);
    m.meanDistance = gtSurface ? Div(sum, result.nPoints) : kNaN;
    m.meanDistanceLe = Div(m.meanDistance, m.meanEdgeLength);
    // Needs a surface on both sides, because one direction alone would give too small a value.
    m.hausdorff = gtSurface && resultSurface ? largest : kNaN;
    m.hausdorffLe = Div(m.hausdorff, m.meanEdgeLength);
    m.hausdorffDiag = Div(m.hausdorff, m.bboxDiagonal);
    if (perElement) {
        // One entry per face and per point of the result, not of the ground truth.
        perElement->faceAngleDeg = theta;
        perElement->pointDistance = d;
    }
    return m;
}

} // namespace brute

#endif
