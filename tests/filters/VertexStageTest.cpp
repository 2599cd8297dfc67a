#include <gtest/gtest.h>

#include <string>

#include "filters/MedianFilter.h"
#include "filters/VertexStage.h"
#include "tests/filters/FilterFixtures.h"

using namespace filterfixtures;
using fixtures::Faces;

namespace {

void SetNormal(CMesh& m, int f, const Vector& n)
{
    m.pFaces[f].nx = n.x;
    m.pFaces[f].ny = n.y;
    m.pFaces[f].nz = n.z;
}

} // namespace

// The median's first stage alone, then this stage with the normals it left
// in the face records: the bits of whole median passes, pass after pass.
TEST(VertexStage, IsTheMedianFiltersOwn)
{
    const struct {
        const char* what;
        std::function<void(CMeshAdjacent&)> make;
    } meshes[] = {
        {"torus", [](CMeshAdjacent& m) { Make(m, shapes::TorusWithFaces(600), 0.02f, 1); }},
        {"cube", [](CMeshAdjacent& m) { Make(m, shapes::Cube(5), 0.03f, 2); }},
        {"shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(3000), 3), 0.01f, 3); }},
        {"subdivided torus", [](CMeshAdjacent& m) { Make(m, shapes::Subdivided(10000, 4), 0.005f, 4); }},
        {"quads and lone triangles", [](CMeshAdjacent& m) { QuadsAndLoneTriangles(m); }},
        {"large shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(120000), 5), 0.001f, 5); }},
    };
    for (const auto& mesh : meshes)
        for (bool weighted : {false, true})
            for (auto stage : {VertexStagePlain, VertexStage}) {
                CMeshAdjacent split, whole;
                mesh.make(split);
                whole = split;
                for (int pass = 0; pass < 3; ++pass) {
                    MedianFilterNormals(&split, weighted);
                    stage(&split);
                    MedianFilter(&whole, weighted);
                    std::string why;
                    ASSERT_TRUE(SameBits(split, whole, &why))
                        << mesh.what << (weighted ? " weighted" : " plain") << (stage == VertexStage ? " fast" : " plain stage")
                        << " pass " << pass << ": " << why;
                }
            }
}

// Normals set by hand: every corner moves onto the plane through the
// centroid of the first three corners along its face's normal, the faces of
// a shared corner weighted by their areas.
TEST(VertexStage, CornersMoveOntoThePlanesOfTheirFaces)
{
    for (auto stage : {VertexStagePlain, VertexStage}) {
        // A quad whose fourth corner is off the plane of the first three
        // (centroid z 0) and, sharing only corner 2, a triangle of area 3
        // whose centroid is at z 1; both normals set to +z.
        CMeshAdjacent m;
        Make(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 3}, {3, 1, 1}, {1, 3, 2}}, Faces{{0, 1, 2, 3}, {2, 4, 5}});
        SetNormal(m, 0, Vector(0, 0, 1));
        SetNormal(m, 1, Vector(0, 0, 1));
        const float centroidZ1 = ((0.0f + 1.0f) + 2.0f) / 3.0f;
        stage(&m);
        EXPECT_EQ(m.pPoints[0].z, 0.0f);
        EXPECT_NEAR(m.pPoints[3].z, 0.0f, 1e-6f);  // the fourth corner joins the others' plane
        EXPECT_NEAR(m.pPoints[4].z, centroidZ1, 1e-6f);
        EXPECT_NEAR(m.pPoints[5].z, centroidZ1, 1e-6f);
        // Corner 2: areas 0.5 (the quad's first three corners) and 3.
        EXPECT_NEAR(m.pPoints[2].z, (0.5f * 0.0f + 3.0f * centroidZ1) / 3.5f, 1e-6f);
        for (int v = 0; v < m.nPoints; ++v) {
            EXPECT_EQ(m.pPoints[v].x, v == 0 || v == 3 ? 0.0f : v == 4 ? 3.0f : 1.0f) << v;
        }
        // ComputeNormals at the end: the normals are those of the moved corners.
        for (int f = 0; f < 2; ++f) {
            const uint32_t* c = m.pFaces[f].pVertex;
            auto at = [&](int k) { return Vector(m.pPoints[c[k]].x, m.pPoints[c[k]].y, m.pPoints[c[k]].z); };
            Vector n = (at(1) - at(0)) ^ (at(2) - at(0));
            n.normalize();
            EXPECT_EQ(Vector(m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz), n) << f;
        }
    }
}

TEST(VertexStage, VerticesOfZeroAreaAndUnusedPointsStay)
{
    for (auto stage : {VertexStagePlain, VertexStage}) {
        // Face 1 is a sliver of zero area: corner 3 is used by nothing else.
        CMeshAdjacent m;
        Make(m, {{0, 0, 0}, {2, 0, 0}, {0, 2, 1}, {1, 0, 0}, {5, 5, 5}}, Faces{{0, 1, 2}, {0, 3, 1}});
        SetNormal(m, 0, Vector(0, 0, 1));
        SetNormal(m, 1, Vector(0, 1, 0));
        stage(&m);
        EXPECT_EQ(m.pPoints[3].x, 1.0f);
        EXPECT_EQ(m.pPoints[3].y, 0.0f);
        EXPECT_EQ(m.pPoints[3].z, 0.0f);
        EXPECT_EQ(m.pPoints[4].x, 5.0f);
        EXPECT_NEAR(m.pPoints[0].z, 1.0f / 3.0f, 1e-6f);
    }
}
