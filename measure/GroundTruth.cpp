#include "measure/GroundTruth.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "measure/EdgeLength.h"
#include "measure/FaceFan.h"
#include "measure/FeatureFaces.h"
#include "measure/Parts.h"
#include "measure/PointTriangleDistance.h"
#include "support/InParallel.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool HasNormal(const Vec3d& n) { return n.x != 0.0 || n.y != 0.0 || n.z != 0.0; }

// Faces are summed in chunks of this many, the chunks' sums then in order,
// so that the figures do not depend on which thread took which chunk.
const std::size_t kChunk = 4096;

// Runs work(chunk, begin, end) over the chunks of [0, items) on threads,
// each thread taking the next chunk when done with one.
template <class Work>
void ForEachChunk(std::size_t items, const Work& work)
{
    const std::size_t chunks = (items + kChunk - 1) / kChunk;
    std::atomic<std::size_t> next{0};
    InParallel(ParallelParts(items, 4 * kChunk), [&](std::size_t) {
        for (std::size_t c; (c = next.fetch_add(1)) < chunks;) work(c, c * kChunk, std::min(items, (c + 1) * kChunk));
    });
}

// out[j] = the position of points[order[j]] for j < n; the zero point where
// order[j] is not below available (points no face of the copy uses: a
// result with GT's faces and fewer points). On threads.
void GatherPoints(const POINT_PLY* points, std::size_t available, const uint32_t* order, std::size_t n, Point3f* out)
{
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            // The points lie anywhere in memory: those 16 ahead are asked
            // for now, so that the loads overlap the copy.
            if (j + 16 < end && order[j + 16] < available) __builtin_prefetch(points + order[j + 16]);
            Point3f p{0.0f, 0.0f, 0.0f};
            if (order[j] < available) {
                const POINT_PLY& from = points[order[j]];
                p = {from.x, from.y, from.z};
            }
            out[j] = p;
        }
    });
}

// The lists' corners renumbered: point order[j] becomes point j.
void Renumber(FaceLists& lists, const std::vector<uint32_t>& order)
{
    const std::size_t n = order.size();
    UninitializedArray<uint32_t> rank;
    rank.Resize(n);
    uint32_t* r = rank.data();
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) r[order[j]] = static_cast<uint32_t>(j);
    });
    uint32_t* corners = lists.corners.data();
    InParallelRanges(lists.corners.size(), kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) corners[c] = r[corners[c]];
    });
}

double Ratio(double num, double den) { return den != 0.0 && !std::isnan(den) ? num / den : kNaN; }

// On threads; min and max are exact, the box the same in any grouping.
double BoxDiagonal(const MeshView& mesh)
{
    if (mesh.nPoints <= 0) return kNaN;
    const std::size_t points = static_cast<std::size_t>(mesh.nPoints);
    const std::size_t parts = ParallelParts(points, kMeasureItemsPerPart);
    std::vector<Vec3d> lows(parts), highs(parts);
    InParallel(parts, [&](std::size_t part) {
        const std::size_t begin = PartBegin(points, parts, part), end = PartBegin(points, parts, part + 1);
        Vec3d lo = PositionOf(mesh.points[begin]), hi = lo;
        for (std::size_t i = begin + 1; i < end; ++i) {
            const Vec3d p = PositionOf(mesh.points[i]);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        lows[part] = lo;
        highs[part] = hi;
    });
    Vec3d lo = lows[0], hi = highs[0];
    for (std::size_t part = 1; part < parts; ++part) {
        const Vec3d &l = lows[part], &h = highs[part];
        lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
        hi = {std::max(hi.x, h.x), std::max(hi.y, h.y), std::max(hi.z, h.z)};
    }
    return Length(hi - lo);
}

// Sum of d_i^2 over the distinct corners of a face: a face counts once at
// each point it touches, even when it names the point twice.
double CornerSquares(const uint32_t* corners, std::size_t n, const double* d)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t v = corners[k];
        bool seen = false;
        for (std::size_t j = 0; j < k && !seen; ++j) seen = corners[j] == v;
        if (!seen) sum += d[v] * d[v];
    }
    return sum;
}

// What one chunk of faces adds to the figures.
struct FaceSums {
    double area = 0, ev = 0;  // sum A_f, sum A_f sum_corners d_i^2 (the result's)
    double compared = 0, sum = 0, squares = 0, weighted = 0, weights = 0;
    double featureSum = 0, featureCount = 0, smoothSum = 0, over10 = 0, over30 = 0, flipped = 0;
    double max = -1;

    void Angle(double t, double gtArea, bool feature)
    {
        compared += 1;
        sum += t;
        squares += t * t;
        weighted += gtArea * t;
        weights += gtArea;
        if (feature) {
            featureSum += t;
            featureCount += 1;
        } else {
            smoothSum += t;
        }
        over10 += t > 10.0;
        over30 += t > 30.0;
        flipped += t > 90.0;
        max = std::max(max, t);
    }

    void Add(const FaceSums& o)
    {
        area += o.area;
        ev += o.ev;
        compared += o.compared;
        sum += o.sum;
        squares += o.squares;
        weighted += o.weighted;
        weights += o.weights;
        featureSum += o.featureSum;
        featureCount += o.featureCount;
        smoothSum += o.smoothSum;
        over10 += o.over10;
        over30 += o.over30;
        flipped += o.flipped;
        max = std::max(max, o.max);
    }
};

// The angle at position k of the sorted angles (NaN entries left out, k
// below their count): a histogram over [0, 180] on threads finds the bin
// that holds it, then only that bin's angles are ordered.
double AngleAtPosition(const double* angles, std::size_t n, std::size_t k)
{
    const std::size_t kBins = 4096;
    auto bin = [](double t) {
        const double x = t * (4096.0 / 180.0);
        return x <= 0.0 ? std::size_t(0) : x >= 4095.0 ? std::size_t(4095) : static_cast<std::size_t>(x);
    };
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<std::size_t> counts(parts * kBins, 0);
    InParallel(parts, [&](std::size_t p) {
        std::size_t* c = counts.data() + kBins * p;
        for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i)
            if (!std::isnan(angles[i])) ++c[bin(angles[i])];
    });
    std::size_t below = 0, b = 0;
    for (;; ++b) {
        std::size_t inBin = 0;
        for (std::size_t p = 0; p < parts; ++p) inBin += counts[kBins * p + b];
        if (below + inBin > k || b + 1 == kBins) break;
        below += inBin;
    }
    // The bin's angles, each part's on its thread (the k-th is the same
    // value in any order).
    std::vector<std::vector<double>> inParts(parts);
    InParallel(parts, [&](std::size_t p) {
        for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i)
            if (!std::isnan(angles[i]) && bin(angles[i]) == b) inParts[p].push_back(angles[i]);
    });
    std::vector<double> here;
    for (const std::vector<double>& part : inParts) here.insert(here.end(), part.begin(), part.end());
    auto at = here.begin() + static_cast<std::ptrdiff_t>(k - below);
    std::nth_element(here.begin(), at, here.end());
    return *at;
}

// The largest coordinate magnitude of points[0 .. n). On threads; max is
// exact, the same in any grouping.
double LargestCoordinate(const Point3f* points, std::size_t n)
{
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<float> largest(parts, 0.0f);
    InParallel(parts, [&](std::size_t part) {
        float here = 0.0f;
        for (std::size_t i = PartBegin(n, parts, part), end = PartBegin(n, parts, part + 1); i < end; ++i)
            here = std::max({here, std::fabs(points[i].x), std::fabs(points[i].y), std::fabs(points[i].z)});
        largest[part] = here;
    });
    return n ? *std::max_element(largest.begin(), largest.end()) : 0.0;
}

// GT's points (at gt) whose distance to a result with GT's faces (at result,
// in the same order; n of each) might exceed `largest`: only these need the
// result's index. A point is left out as SurfaceIndex::LargestDistance leaves
// it out: when the result's point of the same number, a corner of the
// result's triangles there, lies within `largest` less a margin for the
// rounding of those triangles' distances (2^-40 of the largest coordinate,
// resultLargest or the point's own), or when one of those triangles,
// measured as the index measures it, does. Ascending; on threads.
std::vector<uint32_t> PointsBeyond(const Point3f* gt, const Point3f* result, std::size_t n, const FaceLists& lists,
                                   const PointStars& stars, double largest, double resultLargest)
{
    const double seen = largest * largest;
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<std::vector<uint32_t>> beyond(parts);
    InParallel(parts, [&](std::size_t part) {
        for (std::size_t j = PartBegin(n, parts, part), end = PartBegin(n, parts, part + 1); j < end; ++j) {
            const uint32_t i = static_cast<uint32_t>(j);
            if (i >= stars.Points() || stars.Empty(i)) {
                beyond[part].push_back(i);
                continue;
            }
            const Vec3d p = PositionOf(gt[j]);
            const double margin =
                std::max({resultLargest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) * 0x1p-40;
            const double reach = Length(p - PositionOf(result[j])) + margin;
            if (std::min(reach * reach, std::numeric_limits<double>::max()) <= seen) continue;
            bool near = false;
            for (const uint32_t* f = stars.First(i); f != stars.Last(i) && !near; ++f) {
                const uint32_t* c = lists.Of(*f);
                const std::size_t corners = lists.Corners(*f);
                const Vec3d a = PositionOf(result[c[0]]);
                for (std::size_t k = 1; k + 1 < corners && !near; ++k) {
                    const Vec3d b = PositionOf(result[c[k]]), d = PositionOf(result[c[k + 1]]);
                    near = PointTriangleDistanceSquared(p, a, b, d) <= seen;
                }
            }
            if (!near) beyond[part].push_back(i);
        }
    });
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& b : beyond) all.insert(all.end(), b.begin(), b.end());
    return all;
}

} // namespace

std::string FaceListDifference(const MeshView& result, const MeshView& gt)
{
    if (result.nFaces != gt.nFaces)
        return "face lists differ: " + std::to_string(result.nFaces) + " faces against " + std::to_string(gt.nFaces);
    // The first face that differs: each chunk finds its own first, the
    // least of them is the answer.
    const std::size_t faces = static_cast<std::size_t>(std::max(0, result.nFaces));
    std::atomic<std::size_t> first{faces};
    ForEachChunk(faces, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t f = begin; f < end && f < first.load(std::memory_order_relaxed); ++f) {
            const FACE_PLY& a = result.faces[f];
            const FACE_PLY& b = gt.faces[f];
            if (a.nVertex != b.nVertex ||
                (a.nVertex && std::memcmp(a.pVertex, b.pVertex, a.nVertex * sizeof(uint32_t)) != 0)) {
                std::size_t seen = first.load(std::memory_order_relaxed);
                while (f < seen && !first.compare_exchange_weak(seen, f, std::memory_order_relaxed)) {
                }
                return;
            }
        }
    });
    if (first.load() == faces) return std::string();
    return "face lists differ: face " + std::to_string(first.load()) + " has other corners";
}

GroundTruth::GroundTruth(MeshView gt, double featureAngleDeg) : gt_(gt)
{
    if (!CheckMeshView(gt, "ground truth: ", &problem_)) return;
    try {
        lists_ = ListFaces(gt, FacesInZOrder(gt));
        pointOrder_ = PointsInZOrder(gt.points, gt.nPoints);
        const std::size_t gtPoints = pointOrder_.size();
        identity_.resize(gtPoints);
        InParallelRanges(gtPoints, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j) identity_[j] = static_cast<uint32_t>(j);
        });
        points_.Resize(gtPoints);
        GatherPoints(gt.points, gtPoints, pointOrder_.data(), gtPoints, points_.data());
        Renumber(lists_, pointOrder_);
        const Point3f* points = points_.data();
        const std::size_t faces = lists_.Faces();
        area_.Resize(faces);
        normal_.Resize(faces);
        // A_f, the normals and l_e's sides in one pass over the listed faces,
        // in chunks, the chunks' sums then added in order.
        std::vector<double> sideSums((faces + kChunk - 1) / kChunk, 0.0);
        ForEachChunk(faces, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
            double sum = 0.0;
            for (std::size_t k = begin; k < end; ++k) {
                const uint32_t* corners = lists_.Of(k);
                const std::size_t n = lists_.Corners(k);
                const FanShape s = FanShapeOf(points, corners, static_cast<int>(n));
                area_[k] = s.area;
                normal_[k] = s.normal;
                for (std::size_t i = 0; i < n; ++i) sum += SideLength(points[corners[i]], points[corners[(i + 1) % n]]);
            }
            sideSums[chunk] = sum;
        });
        double sides = 0.0;
        for (double s : sideSums) sides += s;
        stars_ = StarsOf(lists_, gt.nPoints);
        feature_ = FindFeatureFaces(lists_, stars_, normal_.data(), featureAngleDeg, PointNumbers::spatial);
        featureFaces_ = static_cast<double>(std::count(feature_.begin(), feature_.end(), 1));
        meanEdgeLength_ = lists_.corners.size() == 0 ? kNaN : sides / static_cast<double>(lists_.corners.size());
        bboxDiagonal_ = BoxDiagonal(gt);
        std::string why;
        if (!index_.Build(points, lists_, &why)) problem_ = "ground truth: " + why;
    } catch (const std::bad_alloc&) {
        problem_ = "ground truth: out of memory";
    }
}

bool GroundTruth::Measure(MeshView result, GroundTruthMetrics* out, GroundTruthErrors* perElement,
                          std::string* error) const
{
    if (!problem_.empty()) {
        if (error) *error = problem_;
        return false;
    }
    if (!CheckMeshView(result, "result: ", error)) return false;
    try {
        GroundTruthMetrics m;
        m.facesDiffer = FaceListDifference(result, gt_);
        const bool sameFaces = m.facesDiffer.empty();

        // With GT's faces or GT's point count the result's points are copied
        // in the order of GT's (points_): with GT's faces its index takes
        // GT's lists (no sort), a tree as tight as GT's while the result
        // stays near it.
        const bool sameCount = result.nPoints == gt_.nPoints;
        const std::size_t gtPoints = pointOrder_.size();
        const Point3f* ordered = nullptr;
        if (sameFaces || sameCount) {
            resultPoints_.Resize(gtPoints);
            GatherPoints(result.points, static_cast<std::size_t>(result.nPoints), pointOrder_.data(), gtPoints,
                         resultPoints_.data());
            ordered = resultPoints_.data();
        }
        // With GT's faces the result's index is built only when a GT point
        // needs it (PointsBeyond), often never.
        std::string why;
        if (!sameFaces && !resultIndex_.Build(result, &why)) {
            if (error) *error = "result: " + why;
            return false;
        }
        const std::size_t points = static_cast<std::size_t>(result.nPoints);
        const std::size_t faces = static_cast<std::size_t>(result.nFaces);
        // A result numbered as GT (the same point count) has its points near
        // GT's of the same number: GT's point j bounds the distance of the
        // result's (where a face uses it); with GT's faces the result's point
        // j bounds GT's point j's. Bounds only speed the search: every
        // distance is still the least. dOrdered is by place in points_, for
        // the faces' sums over GT's lists.
        distance_.Resize(points);
        double* distance = distance_.data();
        ordered_.Resize(sameFaces || sameCount ? gtPoints : 0);
        double* dOrdered = ordered_.data();
        if (sameCount) {
            index_.Distances(ordered, result.nPoints, dOrdered, &identity_, points_.data(), &stars_);
            InParallelRanges(gtPoints, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
                for (std::size_t j = begin; j < end; ++j) distance[pointOrder_[j]] = dOrdered[j];
            });
        } else {
            index_.Distances(result.points, result.nPoints, distance);
            if (sameFaces)
                InParallelRanges(gtPoints, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t j = begin; j < end; ++j)
                        dOrdered[j] = pointOrder_[j] < points ? distance[pointOrder_[j]] : 0.0;
                });
        }

        // Per face: A_f, its share of sum_i A(i) d_i^2 (taken face by face)
        // and, with GT's faces, theta_f; chunk by chunk in GT's order.
        double* theta = nullptr;
        if (perElement) {
            theta_.Resize(faces);
            theta = theta_.data();
            if (!sameFaces)
                InParallelRanges(faces, kMeasureItemsPerPart, 1,
                                 [=](std::size_t begin, std::size_t end) { std::fill(theta + begin, theta + end, kNaN); });
        }
        listed_.Resize(sameFaces ? faces : 0);
        double* listed = listed_.data();
        const std::size_t chunks = (faces + kChunk - 1) / kChunk;
        std::vector<FaceSums> sums(chunks);
        ForEachChunk(faces, [&](std::size_t c, std::size_t begin, std::size_t end) {
            FaceSums s;
            for (std::size_t k = begin; k < end; ++k) {
                const uint32_t* corners = sameFaces ? lists_.Of(k) : result.faces[k].pVertex;
                const std::size_t n = sameFaces ? lists_.Corners(k) : result.faces[k].nVertex;
                const FanShape r = sameFaces ? FanShapeOf(ordered, corners, static_cast<int>(n))
                                             : FanShapeOf(result.points, corners, static_cast<int>(n));
                s.area += r.area;
                s.ev += r.area * CornerSquares(corners, n, sameFaces ? dOrdered : distance);
                if (!sameFaces) continue;
                double t = kNaN;
                if (r.area > 0.0 && area_[k] > 0.0 && HasNormal(r.normal) && HasNormal(normal_[k])) {
                    t = AngleBetweenDeg(r.normal, normal_[k]);
                    s.Angle(t, area_[k], feature_[k] != 0);
                }
                listed[k] = t;
                if (theta) theta[lists_.face[k]] = t;
            }
            sums[c] = s;
        });
        FaceSums total;
        for (const FaceSums& s : sums) total.Add(s);

        m.featureFaces = featureFaces_;
        if (sameFaces) {
            const double n = total.compared;
            m.facesCompared = n;
            m.facesDegenerate = static_cast<double>(faces) - n;
            m.flippedFaces = total.flipped;
            m.eaMeanDeg = Ratio(total.sum, n);
            m.eaRmsDeg = std::sqrt(Ratio(total.squares, n));
            m.eaAreaWeightedDeg = Ratio(total.weighted, total.weights);
            m.eaMedianDeg = n > 0 ? AngleAtPosition(listed, faces, static_cast<std::size_t>(n) / 2) : kNaN;
            m.eaMaxDeg = n > 0 ? total.max : kNaN;
            m.facesOver10Deg = Ratio(total.over10, n);
            m.facesOver30Deg = Ratio(total.over30, n);
            m.eaFeatureMeanDeg = Ratio(total.featureSum, total.featureCount);
            m.eaSmoothMeanDeg = Ratio(total.smoothSum, n - total.featureCount);
        } else {
            m.facesCompared = m.facesDegenerate = m.flippedFaces = kNaN;
            m.eaMeanDeg = m.eaRmsDeg = m.eaAreaWeightedDeg = m.eaMedianDeg = m.eaMaxDeg = kNaN;
            m.facesOver10Deg = m.facesOver30Deg = m.eaFeatureMeanDeg = m.eaSmoothMeanDeg = kNaN;
        }

        m.meanEdgeLength = meanEdgeLength_;
        m.bboxDiagonal = bboxDiagonal_;
        // With GT's faces the result has GT's triangles.
        const bool gtSurface = index_.Triangles() > 0,
                   bothSurfaces = gtSurface && (sameFaces || resultIndex_.Triangles() > 0);
        m.ev = gtSurface ? std::sqrt(Ratio(total.ev, 3.0 * total.area)) : kNaN;
        double dSum = 0.0, dMax = 0.0;
        for (std::size_t i = 0; i < points; ++i) {
            dSum += distance[i];
            dMax = std::max(dMax, distance[i]);
        }
        // Only the larger half of the Hausdorff distance matters: GT's points
        // need measuring only where they could exceed the result's largest.
        if (!sameFaces) {
            dMax = resultIndex_.LargestDistance(points_.data(), gt_.nPoints, dMax, &identity_, nullptr, &stars_);
        } else if (gtSurface) {
            const std::vector<uint32_t> beyond =
                PointsBeyond(points_.data(), ordered, gtPoints, lists_, stars_, dMax, LargestCoordinate(ordered, gtPoints));
            if (beyond.empty()) {
                dMax = std::max(dMax, std::sqrt(dMax * dMax));  // as LargestDistance gives it
            } else {
                if (!resultIndex_.Build(ordered, lists_, &why)) {
                    if (error) *error = "result: " + why;
                    return false;
                }
                dMax = resultIndex_.LargestDistance(points_.data(), gt_.nPoints, dMax, &beyond, ordered, &stars_);
            }
        }
        m.meanDistance = gtSurface ? Ratio(dSum, static_cast<double>(points)) : kNaN;
        m.hausdorff = bothSurfaces ? dMax : kNaN;
        m.evLe = Ratio(m.ev, m.meanEdgeLength);
        m.meanDistanceLe = Ratio(m.meanDistance, m.meanEdgeLength);
        m.hausdorffLe = Ratio(m.hausdorff, m.meanEdgeLength);
        m.hausdorffDiag = Ratio(m.hausdorff, m.bboxDiagonal);

        if (perElement) {
            // Into the vectors' own memory, on threads: a series of states
            // measured into one object faults no fresh pages in.
            perElement->faceAngleDeg.resize(faces);
            perElement->pointDistance.resize(points);
            double* angles = perElement->faceAngleDeg.data();
            double* distances = perElement->pointDistance.data();
            InParallelRanges(faces, kMeasureItemsPerPart, 1,
                             [=](std::size_t begin, std::size_t end) { std::copy(theta + begin, theta + end, angles + begin); });
            InParallelRanges(points, kMeasureItemsPerPart, 1, [=](std::size_t begin, std::size_t end) {
                std::copy(distance + begin, distance + end, distances + begin);
            });
        }
        *out = std::move(m);
        return true;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return false;
    }
}
