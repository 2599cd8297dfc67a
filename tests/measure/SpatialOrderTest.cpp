#include "measure/SpatialOrder.h"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include "support/InParallel.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

// The orders and the lists on one thread and on several: the same, and the
// lists hold every face as listed.
TEST(SpatialOrder, ListsAndOrdersDoNotDependOnThreads)
{
    const OwnedMesh m = fixtures::Scattered(150000, 120000, 4);
    const MeshView v = m.View();
    const std::vector<uint32_t> faces = FacesInZOrder(v), points = PointsInZOrder(v.points, v.nPoints);
    const FaceLists lists = ListFaces(v, faces);

    std::vector<uint32_t> sorted = faces;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> every(m.lists.size());
    std::iota(every.begin(), every.end(), 0u);
    EXPECT_EQ(sorted, every);
    EXPECT_NE(faces, every);
    ASSERT_EQ(lists.face, faces);
    std::size_t at = 0;
    for (std::size_t k = 0; k < lists.Faces(); ++k) {
        const std::vector<uint32_t>& want = m.lists[faces[k]];
        ASSERT_EQ(lists.begin[k], at) << "place " << k;
        ASSERT_EQ(std::vector<uint32_t>(lists.Of(k), lists.Of(k) + lists.Corners(k)), want) << "place " << k;
        at += want.size();
    }
    EXPECT_EQ(lists.begin[lists.Faces()], at);
    EXPECT_EQ(lists.corners.size(), at);

    const std::size_t was = MaxParallelParts();
    MaxParallelParts() = 1;
    const std::vector<uint32_t> facesOne = FacesInZOrder(v), pointsOne = PointsInZOrder(v.points, v.nPoints);
    const FaceLists listsOne = ListFaces(v, facesOne);
    MaxParallelParts() = was;
    EXPECT_EQ(facesOne, faces);
    EXPECT_EQ(pointsOne, points);
    ASSERT_EQ(listsOne.corners.size(), lists.corners.size());
    EXPECT_TRUE(std::equal(lists.corners.data(), lists.corners.data() + lists.corners.size(), listsOne.corners.data()));
}

// The Z-order codes as defined: each axis's place in the points' box in
// 1024 steps, its bits interleaved x, y, z from the lowest.
std::vector<uint32_t> MortonCodes(const std::vector<POINT_PLY>& points)
{
    std::vector<uint32_t> codes(points.size(), 0);
    for (int a = 0; a < 3; ++a) {
        auto axis = [a](const POINT_PLY& q) { return static_cast<double>(a == 0 ? q.x : a == 1 ? q.y : q.z); };
        double lo = axis(points[0]), hi = lo;
        for (const POINT_PLY& q : points) {
            lo = std::min(lo, axis(q));
            hi = std::max(hi, axis(q));
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double t = hi > lo ? (axis(points[i]) - lo) / (hi - lo) * 1024.0 : 0.0;
            const uint32_t step = t <= 0.0 ? 0u : t >= 1023.0 ? 1023u : static_cast<uint32_t>(t);
            for (int bit = 0; bit < 10; ++bit) codes[i] |= ((step >> bit) & 1u) << (3 * bit + a);
        }
    }
    return codes;
}

// The points sorted by their codes, ties in their numbers' order, against a
// stable sort by the codes as defined: scattered points in one part and in
// several; points that share every digit of their codes (all at one place)
// or the upper ones (along one axis, a short stretch of it).
TEST(SpatialOrder, PointsSortedByTheirCodes)
{
    struct Case {
        const char* name;
        std::vector<POINT_PLY> points;
    };
    auto along = [](std::size_t n, float stretch) {
        std::vector<POINT_PLY> points(n);
        for (std::size_t i = 0; i < n; ++i) points[i].x = stretch * static_cast<float>((i * 7919) % n) / n;
        return points;
    };
    std::vector<Case> cases = {
        {"scattered, a few", fixtures::Scattered(300, 1, 5).points},
        {"scattered, in parts", fixtures::Scattered(60000, 1, 6).points},
        {"one place", std::vector<POINT_PLY>(20000, POINT_PLY{})},
        {"along x", along(30000, 1.0f)},
    };
    cases.back().points.push_back(POINT_PLY{});
    cases.back().points.back().x = 1000.0f;  // the rest within the box's first steps
    for (const Case& c : cases) {
        std::vector<uint32_t> want(c.points.size());
        std::iota(want.begin(), want.end(), 0u);
        const std::vector<uint32_t> code = MortonCodes(c.points);
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) { return code[a] < code[b]; });
        EXPECT_EQ(PointsInZOrder(c.points.data(), static_cast<int>(c.points.size())), want) << c.name;
    }
}

} // namespace
