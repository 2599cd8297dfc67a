/*
 * Checks the Laplacian and Taubin filters, each in a plain and a fast form, against positions
 * worked out by hand, against the enclosed volume and against each other. The filters work in
 * place, so the tests build one mesh with Make and copy it before the first pass, which gives the
 * variants the same noisy start. The volume test allows margins, while the last test asks for
 * equal floats.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"
#include "filters/TaubinFilter.h"
#include "tests/filters/FilterFixtures.h"

using namespace filterfixtures;
using fixtures::Faces;

namespace {

// Enclosed volume by the divergence theorem, in double.
double Volume(const CMesh& m)
{
    // Sums the signed tetrahedra a . (b x c) / 6 between the origin and each face. This is the
    // volume only for a closed triangle mesh wound outward; for corners (1,0,0), (0,1,0), (0,0,1)
    // the term is 1/6.
    double v = 0;
    for (int f = 0; f < m.nFaces; ++f) {
        const POINT_PLY &a = m.pPoints[m.pFaces[f].pVertex[0]], &b = m.pPoints[m.pFaces[f].pVertex[1]],
                        &c = m.pPoints[m.pFaces[f].pVertex[2]];
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
    }
    return v;
}

} // namespace

TEST(LaplacianFilterPlain, EachCornerMovesTowardsTheMidpointOfTheOthers)
{
    for (float lambda : {0.0f, 0.1f, 1.0f}) {
        CMeshAdjacent m;
        Make(m, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {7, 7, 7}}, Faces{{0, 1, 2}});
        LaplacianFilterPlain(&m, lambda);
        // The midpoint opposite corner 0 is (1.5, 1.5), the one opposite corner 1 is (0, 1.5).
        // With lambda 1, a corner 1 that saw corner 0 already moved would land at (0.75, 2.25), so
        // these values also show that the corners move simultaneously.
        EXPECT_FLOAT_EQ(m.pPoints[0].x, lambda * 1.5f);
        EXPECT_FLOAT_EQ(m.pPoints[0].y, lambda * 1.5f);
        EXPECT_FLOAT_EQ(m.pPoints[1].x, 3.0f - lambda * 3.0f);
        EXPECT_FLOAT_EQ(m.pPoints[1].y, lambda * 1.5f);
        EXPECT_EQ(m.pPoints[3].x, 7.0f);  // used by no face
        // Lambda 1 turns the triangle half round its centroid at half size, which keeps its
        // winding.
        EXPECT_EQ(m.pFaces[0].nz, 1.0f);
    }
}

// Closed meshes, 50 passes: the Laplacian with lambda 0.5 shrinks them, the
// lambda|mu pair keeps their volume; both smooth a noisy one.
TEST(TaubinFilter, KeepsTheVolumeWhereTheLaplacianShrinks)
{
    const struct {
        const char* what;
        shapes::Shape shape;
    } meshes[] = {
        {"ball", Ball(12)},
        {"torus", shapes::Torus(64, 24)},
    };
    for (const auto& mesh : meshes)
        for (bool fastPath : {false, true}) {
            CMeshAdjacent start;
            Make(start, mesh.shape, 0.005f, 7);
            CMeshAdjacent taubin(start), laplacian(start);
            for (int pass = 0; pass < 50; ++pass) {
                (fastPath ? TaubinFilter : TaubinFilterPlain)(&taubin, kTaubinLambda, kTaubinMu);
                if (fastPath)
                    LaplacianFilter(&laplacian, 0.5f);
                else
                    LaplacianFilterPlain(&laplacian, 0.5f);
            }
            // The start mesh was never filtered, so it still gives the reference volume.
            const double v0 = Volume(start);
            const double taubinChange = Volume(taubin) / v0 - 1.0, laplacianChange = Volume(laplacian) / v0 - 1.0;
            EXPECT_LT(laplacianChange, -0.2) << mesh.what;
            EXPECT_GT(taubinChange, 0.0) << mesh.what;
            // If the Laplacian loses 0.25 of the volume, Taubin may change it by less than 0.05.
            EXPECT_LT(std::fabs(taubinChange), std::fabs(laplacianChange) / 5.0) << mesh.what;
            std::printf("%s: volume change after 50 passes, Taubin %+.4f, Laplacian %+.4f\n", mesh.what, taubinChange, laplacianChange);
        }
}

// A pass moves the points and sets the face normals exactly as the two
// Laplacian steps do; only the vertex normals, summed once, differ.
TEST(TaubinFilter, PositionsAndFaceNormalsAreThoseOfTwoLaplacianSteps)
{
    for (bool fastPath : {false, true}) {
        CMeshAdjacent taubin;
        Make(taubin, shapes::Shuffled(shapes::TorusWithFaces(3000), 3), 0.01f, 5);
        CMeshAdjacent steps(taubin);
        (fastPath ? TaubinFilter : TaubinFilterPlain)(&taubin, 0.4f, -0.45f);
        // The fast Laplacian is the reference in both rounds, so the plain Taubin pass is held to
        // it too.
        LaplacianFilter(&steps, 0.4f);
        LaplacianFilter(&steps, -0.45f);
        for (int v = 0; v < taubin.nPoints; ++v) {
            ASSERT_EQ(taubin.pPoints[v].x, steps.pPoints[v].x) << v;
            ASSERT_EQ(taubin.pPoints[v].y, steps.pPoints[v].y) << v;
            ASSERT_EQ(taubin.pPoints[v].z, steps.pPoints[v].z) << v;
        }
        for (int f = 0; f < taubin.nFaces; ++f) {
            ASSERT_EQ(taubin.pFaces[f].nx, steps.pFaces[f].nx) << f;
            ASSERT_EQ(taubin.pFaces[f].ny, steps.pFaces[f].ny) << f;
            ASSERT_EQ(taubin.pFaces[f].nz, steps.pFaces[f].nz) << f;
        }
    }
}
