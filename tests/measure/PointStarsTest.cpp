#include "measure/PointStars.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/measure/MeasureFixtures.h"

namespace {

// Laid out in a point order or in the points' numbers, every point has the
// same star: the places of its faces of three corners or more, ascending,
// once per naming corner; in the layout's order the stars follow one another.
TEST(PointStars, SameStarsInAnyLayout)
{
    const fixtures::OwnedMesh m = fixtures::Scattered(3000, 9000, 7);
    const MeshView v = m.View();
    const FaceLists lists = ListFaces(v, FacesInZOrder(v));
    const std::vector<uint32_t> order = PointsInZOrder(v.points, v.nPoints);
    const PointStars plain = StarsOf(lists, v.nPoints), laid = StarsOf(lists, v.nPoints, &order);
    ASSERT_EQ(plain.Points(), static_cast<size_t>(v.nPoints));
    ASSERT_EQ(laid.Points(), plain.Points());

    std::vector<std::vector<uint32_t>> expected(v.nPoints);
    for (size_t k = 0; k < lists.Faces(); ++k)
        if (lists.Corners(k) >= 3)
            for (size_t i = 0; i < lists.Corners(k); ++i) expected[lists.Of(k)[i]].push_back(static_cast<uint32_t>(k));
    size_t empty = 0;
    for (uint32_t p = 0; p < plain.Points(); ++p) {
        EXPECT_EQ(std::vector<uint32_t>(plain.First(p), plain.Last(p)), expected[p]) << p;
        EXPECT_EQ(std::vector<uint32_t>(laid.First(p), laid.Last(p)), expected[p]) << p;
        EXPECT_EQ(laid.Empty(p), expected[p].empty());
        empty += expected[p].empty();
    }
    EXPECT_GT(empty, 0u);
    EXPECT_LT(empty, plain.Points());
    EXPECT_EQ(laid.First(order[0]), laid.faces.data());
    for (size_t i = 0; i + 1 < order.size(); ++i) EXPECT_EQ(laid.Last(order[i]), laid.First(order[i + 1])) << i;
    EXPECT_EQ(laid.Last(order.back()), laid.faces.data() + laid.faces.size());
}

} // namespace
