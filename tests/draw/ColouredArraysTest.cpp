// ColouredArrays through the recording stand-in: the triangles of the plain
// picture (Display's corners, and under culling those MeshArrays sends),
// each corner with its face's or its point's colour.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "draw/ColouredArrays.h"
#include "draw/MeshArrays.h"
#include "draw/MeshDisplay.h"
#include "mesh/Mesh.h"
#include "tests/draw/GlRecorder.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/Shapes.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

struct ColouredCase {
    const char* name;
    std::function<void(CMesh&)> make;
    bool closed;  // about half faces away under the test's view
};

const ColouredCase kCases[] = {
    {"quad_pentagon_hexagon", [](CMesh& m) {
         Adopt(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {0.2f, 0.9f, 0}},
               Faces{{0, 1, 2, 3}, {1, 4, 5, 2, 0}, {0, 1, 4, 5, 6, 3}, {6, 5, 2}});
     }, false},
    {"torus_in_order", [](CMesh& m) { Adopt(m, shapes::Torus(100, 60)); }, true},
    {"shuffled_torus", [](CMesh& m) { Adopt(m, shapes::Shuffled(shapes::Torus(100, 60), 9)); }, true},
    // Enough faces for the walk and the colours to be shared among threads.
    {"shuffled_in_parts", [](CMesh& m) { Adopt(m, shapes::Shuffled(shapes::TorusWithFaces(140000), 4)); }, true},
};

using Param = std::tuple<ColouredCase, bool, bool>;  // the mesh, face normals, colours per face

class ColouredArraysDraw : public ::testing::TestWithParam<Param> {};

std::vector<glrec::Colour> ExpectedColours(const CMesh& m, const ElementColours& given)
{
    auto colourOf = [&](std::size_t i) {
        const Rgb8 c = i < given.colours.size() ? given.colours[i] : kNoValue;
        return glrec::Colour{{c.r, c.g, c.b, 255}};
    };
    std::vector<glrec::Colour> out;
    for (int f = 0; f < m.nFaces; ++f) {
        const FACE_PLY& face = m.pFaces[f];
        for (int j = 1; j + 1 < face.nVertex; ++j)
            for (const uint32_t k : {face.pVertex[0], face.pVertex[j], face.pVertex[j + 1]})
                out.push_back(colourOf(given.perFace ? static_cast<std::size_t>(f) : k));
    }
    return out;
}

// The view: the mesh shrunk into the unit cube, seen along -z without
// perspective, back faces culled, filled.
void CullingView()
{
    glrec::Reset();
    glrec::state.cullFace = true;
    for (int i = 0; i < 3; ++i) glrec::state.modelview[5 * i] = 0.45;
    // A turn about x, so that the torus shows its side as well as its top.
    glrec::state.modelview[5] = 0.45 * 0.8;
    glrec::state.modelview[6] = 0.45 * 0.6;
    glrec::state.modelview[9] = -0.45 * 0.6;
    glrec::state.modelview[10] = 0.45 * 0.8;
}

} // namespace

TEST_P(ColouredArraysDraw, PlainTrianglesWithTheirElementsColours)
{
    const ColouredCase& c = std::get<0>(GetParam());
    const bool faceNormals = std::get<1>(GetParam()), perFace = std::get<2>(GetParam());
    CMesh m;
    c.make(m);
    m.ComputeNormals();
    ElementColours given;
    given.perFace = perFace;
    std::mt19937 rng(11);
    // One element short: the last one has no colour of its own.
    const int elements = perFace ? m.nFaces : m.nPoints;
    for (int i = 0; i + 1 < elements; ++i)
        given.colours.push_back({static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
    const std::vector<glrec::Colour> expected = ExpectedColours(m, given);

    glrec::Reset();
    Display(m, faceNormals);
    const std::vector<glrec::Corner> reference = glrec::corners;
    ASSERT_EQ(reference.size(), expected.size());

    ColouredArrays arrays;
    arrays.Build(m, faceNormals, given);
    EXPECT_EQ(arrays.Triangles(), reference.size() / 3);

    // Without culling: every triangle, in Display's order.
    glrec::Reset();
    arrays.Draw();
    ASSERT_TRUE(glrec::faults.empty()) << glrec::faults.front();
    EXPECT_EQ(glrec::corners, reference);
    EXPECT_EQ(glrec::colours, expected);
    EXPECT_FALSE(glrec::vertexArrayOn || glrec::normalArrayOn || glrec::colourArrayOn) << "client arrays left enabled";
    EXPECT_FALSE(glrec::colourMaterialOn) << "GL_COLOR_MATERIAL left on";
    EXPECT_EQ(glrec::calls.find_first_of("BENV"), std::string::npos) << "immediate-mode calls: " << glrec::calls;

    // Culled: the triangles the plain arrays send under the same view, each
    // with the colours of the triangle it is.
    MeshArrays plain;
    plain.Build(m, faceNormals);
    CullingView();
    plain.Draw(m);
    const std::vector<glrec::Corner> sentPlain = glrec::corners;
    CullingView();
    arrays.Draw();
    ASSERT_TRUE(glrec::faults.empty()) << glrec::faults.front();
    ASSERT_EQ(glrec::corners, sentPlain);
    ASSERT_EQ(glrec::colours.size(), sentPlain.size());
    if (c.closed) {
        EXPECT_LT(sentPlain.size(), reference.size() * 2 / 3) << "the view culled too little to tell";
    }
    std::size_t next = 0;
    for (std::size_t t = 0; t < reference.size() && next < sentPlain.size(); t += 3) {
        if (!std::equal(reference.begin() + t, reference.begin() + t + 3, sentPlain.begin() + next)) continue;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(glrec::colours[next + k], expected[t + k]) << "triangle " << t / 3 << ", corner " << k;
        next += 3;
    }
    EXPECT_EQ(next, sentPlain.size()) << "triangles sent out of the reference's order";

    // After a change of the colours and a rebuild, the draw follows.
    for (Rgb8& colour : given.colours) colour = {colour.g, colour.b, colour.r};
    arrays.Build(m, faceNormals, given);
    glrec::Reset();
    arrays.Draw();
    EXPECT_EQ(glrec::colours, ExpectedColours(m, given));
}

INSTANTIATE_TEST_SUITE_P(Meshes, ColouredArraysDraw,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_face_normals" : "_vertex_normals") +
                                    (std::get<2>(info.param) ? "_face_colours" : "_point_colours");
                         });

TEST(ColouredArrays, NothingDrawnWithoutContentOrWithTooFewColours)
{
    CMesh empty;
    CMesh quad;
    Adopt(quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Faces{{0, 1, 2, 3}});
    ElementColours perPoint;
    perPoint.colours.assign(4, Rgb8{10, 20, 30});
    glrec::Reset();
    ColouredArrays arrays;
    arrays.Draw();  // never built
    arrays.Build(empty, false, perPoint);
    EXPECT_TRUE(arrays.Empty());
    arrays.Draw();
    arrays.Build(quad, false, perPoint);
    EXPECT_EQ(arrays.Triangles(), 2u);
    arrays.Clear();
    arrays.Draw();
    EXPECT_EQ(glrec::calls, "") << "an OpenGL call with nothing to draw";

    // The plain arrays asked for colours they are not given enough of: one
    // per point of the mesh, or per face of the build.
    MeshArrays plain;
    plain.Build(quad, false);
    const uint8_t rgba[12] = {};
    for (const bool perFace : {false, true}) {
        MeshArrays::DrawColours few;
        few.rgba = rgba;
        few.count = perFace ? 0 : 3;
        few.perFace = perFace;
        plain.Draw(quad, few);
    }
    MeshArrays::DrawColours none;
    plain.Draw(quad, none);
    EXPECT_EQ(glrec::calls, "") << "drawn with too few colours";
}
