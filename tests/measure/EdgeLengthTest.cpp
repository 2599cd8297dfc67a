#include "measure/EdgeLength.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/mesh/MeshFixtures.h"

namespace {

using fixtures::Adopt;
using fixtures::Faces;

TEST(EdgeLength, MeanOverEveryFacesSides)
{
    struct Case {
        const char* name;
        std::vector<Vector> points;
        Faces faces;
        double mean;
    };
    const Case cases[] = {
        // Two triangles of the unit square: sides 1, 1 and the diagonal, twice.
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, (2 + std::sqrt(2.0)) / 3},
        // A 2 by 1 rectangle as one face: every side counts, the last closes it.
        {"quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, 1.5},
        // A quad and a triangle: 4 + 3 sides.
        {"mixed", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 3}}, {{0, 1, 2, 3}, {0, 1, 4}},
         (6 + 2 + std::sqrt(13.0) + 3) / 7},
        {"no faces", {{0, 0, 0}}, {}, 0.0},
    };
    for (const Case& c : cases) {
        CMesh m;
        Adopt(m, c.points, c.faces);
        EXPECT_NEAR(MeanEdgeLength(m), c.mean, 1e-12) << c.name;
    }
    EXPECT_EQ(MeanEdgeLength(CMesh()), 0.0);
}

} // namespace
