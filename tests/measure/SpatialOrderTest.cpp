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

} // namespace
