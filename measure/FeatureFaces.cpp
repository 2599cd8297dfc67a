#include "measure/FeatureFaces.h"

#include <algorithm>
#include <cmath>

#include "support/InParallel.h"

namespace {

bool HasSide(const FaceLists& lists, uint32_t g, uint32_t u, uint32_t v)
{
    const uint32_t* c = lists.Of(g);
    const std::size_t n = lists.Corners(g);
    for (std::size_t k = 0; k < n; ++k) {
        const uint32_t a = c[k], b = c[(k + 1) % n];
        if ((a == u && b == v) || (a == v && b == u)) return true;
    }
    return false;
}

bool Names(const uint32_t* triangle, uint32_t v) { return triangle[0] == v || triangle[1] == v || triangle[2] == v; }

void PrefetchRanges(const PointStars& stars, const uint32_t* corners, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) __builtin_prefetch(stars.range.data() + 2 * std::size_t(corners[i]));
}

void Prefetch(const PointStars& stars, const uint32_t* corners, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) __builtin_prefetch(stars.First(corners[i]));
}

bool HasNormal(const Vec3d& n) { return n.x != 0.0 || n.y != 0.0 || n.z != 0.0; }

} // namespace

std::vector<uint8_t> FindFeatureFaces(const FaceLists& lists, const PointStars& stars, const Vec3d* normals,
                                      double featureAngleDeg)
{
    const std::size_t n = lists.Faces();
    std::vector<uint8_t> feature(n, 0);
    // acos only where the dot product is within 1e-9 of the limit's cosine:
    // elsewhere the comparison cannot come out otherwise.
    const double limit = std::cos(featureAngleDeg * (3.14159265358979323846 / 180.0));
    auto sharp = [&](const Vec3d& a, const Vec3d& b) {
        const double d = Dot(a, b);
        if (d > limit + 1e-9) return false;
        if (d < limit - 1e-9) return true;
        return AngleBetweenDeg(a, b) > featureAngleDeg;
    };
    InParallelRanges(n, kLightItemsPerPart / 4, 1, [&](std::size_t begin, std::size_t end) {
        std::vector<uint32_t> onEdge;
        for (std::size_t k = begin; k < end; ++k) {
            // The stars' ranges lie anywhere in memory (points are numbered
            // as the file has them), and so do the stars unless laid out in
            // a spatial order: ranges are asked for 16 faces ahead, stars 8
            // ahead, so that the loads overlap the work on the faces between.
            if (k + 16 < end) PrefetchRanges(stars, lists.Of(k + 16), lists.Corners(k + 16));
            if (k + 8 < end) Prefetch(stars, lists.Of(k + 8), lists.Corners(k + 8));
            const uint32_t* c = lists.Of(k);
            const std::size_t corners = lists.Corners(k);
            for (std::size_t i = 0; i < corners && !feature[k]; ++i) {
                const uint32_t u = c[i], v = c[(i + 1) % corners];
                if (u == v) continue;
                // The faces at both ends: those of u's star that name v (a
                // star is a handful of faces, nearby in memory, and looking
                // at their corners mispredicts less than merging two stars).
                // A triangle there has the side, a larger polygon may hold
                // the two as a diagonal.
                onEdge.clear();
                for (const uint32_t *a = stars.First(u), *aEnd = stars.Last(u); a != aEnd; ++a) {
                    const uint32_t g = *a;
                    if (!onEdge.empty() && onEdge.back() == g) continue;
                    if (lists.Corners(g) == 3 ? Names(lists.Of(g), v) : HasSide(lists, g, u, v)) onEdge.push_back(g);
                }
                for (std::size_t x = 0; x < onEdge.size() && !feature[k]; ++x) {
                    if (!HasNormal(normals[onEdge[x]])) continue;
                    for (std::size_t y = x + 1; y < onEdge.size(); ++y)
                        if (HasNormal(normals[onEdge[y]]) && sharp(normals[onEdge[x]], normals[onEdge[y]])) {
                            feature[k] = 1;
                            break;
                        }
                }
            }
        }
    });
    return feature;
}
