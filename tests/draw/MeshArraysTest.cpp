// MeshArrays against CMesh::Display, through the recording stand-in: the
// arrays must hand the library the very corners, normals and order that the
// reference sends, so that both rasterise to the same pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "draw/MeshArrays.h"
#include "mesh/Mesh.h"
#include "tests/draw/GlRecorder.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/Shapes.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

struct MeshCase {
    const char* name;
    std::function<void(CMesh&)> make;
};

// A regular polygon of k corners around the origin, and a triangle beside it.
void PolygonAndTriangle(CMesh& m, int k)
{
    std::vector<Vector> points;
    std::vector<uint32_t> polygon;
    for (int i = 0; i < k; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(k);
        points.push_back({std::cos(a), std::sin(a), 0.01f * static_cast<float>(i)});
        polygon.push_back(static_cast<uint32_t>(i));
    }
    points.push_back({3, 0, 0});
    const uint32_t last = static_cast<uint32_t>(k);
    Adopt(m, points, Faces{polygon, {last, 0, 1}});
}

const MeshCase kMeshes[] = {
    {"quad_pentagon_hexagon", [](CMesh& m) {
         Adopt(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}, {3, 2, 0}},
               Faces{{0, 1, 2, 3}, {1, 4, 5, 2, 0}, {0, 1, 4, 5, 6, 3}, {6, 5, 2}});
     }},
    {"polygon_255", [](CMesh& m) { PolygonAndTriangle(m, 255); }},
    {"random_polygons", [](CMesh& m) {
         std::mt19937 rng(3);
         std::vector<Vector> points;
         std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
         for (int i = 0; i < 40; ++i) points.push_back({coord(rng), coord(rng), coord(rng)});
         Adopt(m, points, fixtures::RandomFaces(rng, 40, 300, true));
     }},
    {"shuffled_torus", [](CMesh& m) { Adopt(m, shapes::Shuffled(shapes::Torus(100, 60), 9)); }},
    {"subdivided", [](CMesh& m) { Adopt(m, shapes::Subdivided(20000, 4)); }},
    // More triangles than one draw call takes.
    {"torus_over_one_call", [](CMesh& m) { Adopt(m, shapes::TorusWithFaces(140000)); }},
};

class MeshArraysMatchDisplay : public ::testing::TestWithParam<std::tuple<MeshCase, bool>> {};

std::vector<glrec::Corner> Recorded(const std::function<void()>& draw)
{
    glrec::Reset();
    draw();
    EXPECT_TRUE(glrec::faults.empty()) << glrec::faults.front();
    return glrec::corners;
}

} // namespace

TEST_P(MeshArraysMatchDisplay, SameCornersNormalsAndOrder)
{
    const MeshCase& mc = std::get<0>(GetParam());
    const bool faceNormals = std::get<1>(GetParam());
    CMesh m;
    mc.make(m);
    m.ComputeNormals();
    const std::vector<glrec::Corner> reference = Recorded([&] { m.Display(faceNormals); });
    std::size_t triangles = 0;
    for (int i = 0; i < m.nFaces; ++i) triangles += m.pFaces[i].nVertex - 2u;
    ASSERT_EQ(reference.size(), 3 * triangles);

    MeshArrays arrays;
    arrays.Build(m, faceNormals);
    EXPECT_EQ(arrays.Triangles(), triangles);
    EXPECT_EQ(arrays.FaceNormals(), faceNormals);
    EXPECT_EQ(Recorded([&] { arrays.Draw(m); }), reference);
    EXPECT_FALSE(glrec::vertexArrayOn || glrec::normalArrayOn) << "client arrays left enabled";
    EXPECT_EQ(glrec::calls.find_first_of("BENV"), std::string::npos) << "immediate-mode calls: " << glrec::calls;

    // After a change of the points and a rebuild, the arrays follow.
    for (int i = 0; i < m.nPoints; ++i) m.pPoints[i].x += 0.5f;
    m.ComputeNormals();
    arrays.Build(m, faceNormals);
    EXPECT_EQ(Recorded([&] { arrays.Draw(m); }), Recorded([&] { m.Display(faceNormals); }));
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshArraysMatchDisplay,
                         ::testing::Combine(::testing::ValuesIn(kMeshes), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<MeshCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_face_normals" : "_vertex_normals");
                         });

TEST(MeshArrays, NothingDrawnWithoutContentOrAfterClear)
{
    CMesh empty;
    CMesh noFaces;
    Adopt(noFaces, {{0, 0, 0}}, Faces{});
    CMesh quad;
    Adopt(quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Faces{{0, 1, 2, 3}});
    MeshArrays arrays;
    glrec::Reset();
    arrays.Draw(quad);  // never built
    for (const bool faceNormals : {false, true}) {
        for (const CMesh* m : {&empty, &noFaces}) {
            arrays.Build(*m, faceNormals);
            EXPECT_EQ(arrays.Triangles(), 0u);
            arrays.Draw(*m);
        }
        arrays.Build(quad, faceNormals);
        arrays.Clear();
        EXPECT_EQ(arrays.Bytes(), 0u);
        arrays.Draw(quad);
    }
    EXPECT_EQ(glrec::calls, "") << "an OpenGL call with nothing to draw";
}

TEST(MeshArrays, LayoutFollowsTheOrderOfTheFacesMemoryTheCurrentBuildOnly)
{
    struct Case {
        const char* name;
        shapes::Shape shape;
        bool indexedWithVertexNormals;
    } cases[] = {
        {"torus in order", shapes::Torus(100, 60), true},
        {"subdivided", shapes::Subdivided(20000, 4), true},
        {"shuffled torus", shapes::Shuffled(shapes::Torus(100, 60), 9), false},
    };
    for (const Case& c : cases) {
        CMesh m;
        Adopt(m, c.shape);
        const std::size_t triangles = static_cast<std::size_t>(m.nFaces);
        MeshArrays arrays;
        arrays.Build(m, true);
        EXPECT_FALSE(arrays.Indexed()) << c.name;
        EXPECT_EQ(arrays.Bytes(), 72 * triangles) << c.name;  // position and normal per corner
        arrays.Build(m, false);
        EXPECT_EQ(arrays.Indexed(), c.indexedWithVertexNormals) << c.name;
        // Three indices per triangle, or the corners again.
        EXPECT_EQ(arrays.Bytes(), (c.indexedWithVertexNormals ? 12 : 72) * triangles) << c.name;
    }
}

TEST(MeshArrays, IndexedReadsThePointsAtDrawAndNeedsAllOfThem)
{
    CMesh m;
    Adopt(m, shapes::Torus(8, 6));
    m.ComputeNormals();
    MeshArrays arrays;
    arrays.Build(m, false);
    ASSERT_TRUE(arrays.Indexed());
    m.pPoints[0].x = 7.0f;  // no rebuild: the draw still sees the move
    EXPECT_EQ(Recorded([&] { arrays.Draw(m); }), Recorded([&] { m.Display(false); }));

    // A mesh with fewer points than the one built from would be read past
    // its end: nothing is drawn.
    CMesh fewer;
    Adopt(fewer, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
    EXPECT_TRUE(Recorded([&] { arrays.Draw(fewer); }).empty());
}
