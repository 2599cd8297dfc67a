#include "measure/PointStars.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/InParallel.h"
#include "tests/measure/MeasureFixtures.h"
#include "tests/support/Shapes.h"

namespace {

// Point p's star by its definition: the faces of three corners or more that
// name p, ascending, once per naming corner.
std::vector<std::vector<uint32_t>> StarsByDefinition(const FaceLists& lists, int nPoints)
{
    std::vector<std::vector<uint32_t>> stars(static_cast<size_t>(nPoints));
    for (size_t k = 0; k < lists.Faces(); ++k)
        if (lists.Corners(k) >= 3)
            for (size_t i = 0; i < lists.Corners(k); ++i) stars[lists.Of(k)[i]].push_back(static_cast<uint32_t>(k));
    return stars;
}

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

// Each part of the faces counts the points it names in its own window of
// numbers: narrow with points numbered along the surface, every point with
// numbers that jump about, empty for a part of faces too small for a
// triangle. Every split gives the stars by their definition.
TEST(PointStars, SameStarsWhereverThePartsSplitTheFaces)
{
    const fixtures::OwnedMesh scattered = fixtures::Scattered(5000, 40000, 11);
    const fixtures::OwnedMesh surface(shapes::ZOrdered(shapes::Subdivided(40000, 3)));
    // Small faces first, as many as a part takes, then a torus's triangles.
    fixtures::OwnedMesh smallFirst = surface;
    smallFirst.lists.insert(smallFirst.lists.begin(), 12000, std::vector<uint32_t>{7, 9});
    struct Case {
        const char* name;
        const fixtures::OwnedMesh* mesh;
        bool zOrderFaces;
    } cases[] = {
        {"scattered, Z-order faces", &scattered, true},
        {"scattered, file order", &scattered, false},
        {"surface numbered along it", &surface, true},
        {"small faces first", &smallFirst, false},
    };
    const size_t most = MaxParallelParts();
    for (const Case& c : cases) {
        const MeshView v = c.mesh->View();
        std::vector<uint32_t> order(static_cast<size_t>(v.nFaces));
        for (size_t f = 0; f < order.size(); ++f) order[f] = static_cast<uint32_t>(f);
        const FaceLists lists = ListFaces(v, c.zOrderFaces ? FacesInZOrder(v) : order);
        const std::vector<std::vector<uint32_t>> expected = StarsByDefinition(lists, v.nPoints);
        for (size_t parts : {size_t(1), size_t(3), most}) {
            MaxParallelParts() = parts;
            const PointStars stars = StarsOf(lists, v.nPoints);
            MaxParallelParts() = most;
            ASSERT_EQ(stars.Points(), static_cast<size_t>(v.nPoints)) << c.name;
            size_t mismatched = 0, placed = 0;
            for (uint32_t p = 0; p < stars.Points(); ++p) {
                mismatched += std::vector<uint32_t>(stars.First(p), stars.Last(p)) != expected[p];
                placed += expected[p].size();
            }
            EXPECT_EQ(mismatched, 0u) << c.name << ", " << parts << " parts";
            EXPECT_EQ(stars.faces.size(), placed) << c.name << ", " << parts << " parts";
        }
    }
}

} // namespace
