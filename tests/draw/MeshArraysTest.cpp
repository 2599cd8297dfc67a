// MeshArrays against Display (draw/MeshDisplay.h), through the recording stand-in: the
// arrays must hand the library the very corners, normals and order that the
// reference sends, so that both rasterise to the same pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "draw/MeshArrays.h"
#include "draw/MeshDisplay.h"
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
    // Enough triangles for the walk to be shared among threads.
    {"torus_in_parts", [](CMesh& m) { Adopt(m, shapes::TorusWithFaces(140000)); }},
    {"polygons_in_parts", [](CMesh& m) {
         std::mt19937 rng(5);
         std::vector<Vector> points;
         std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
         for (int i = 0; i < 3000; ++i) points.push_back({coord(rng), coord(rng), coord(rng)});
         Adopt(m, points, fixtures::RandomFaces(rng, 3000, 110000, true));
     }},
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
    const std::vector<glrec::Corner> reference = Recorded([&] { Display(m, faceNormals); });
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
    EXPECT_EQ(Recorded([&] { arrays.Draw(m); }), Recorded([&] { Display(m, faceNormals); }));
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

TEST(MeshArrays, MemoryOfTheCurrentBuildOnly)
{
    struct Case {
        const char* name;
        shapes::Shape shape;
    } cases[] = {
        {"torus in order", shapes::Torus(100, 60)},
        {"subdivided", shapes::Subdivided(20000, 4)},
        {"shuffled torus", shapes::Shuffled(shapes::Torus(100, 60), 9)},
    };
    for (const Case& c : cases) {
        CMesh m;
        Adopt(m, c.shape);
        const std::size_t triangles = static_cast<std::size_t>(m.nFaces);
        const std::size_t points = static_cast<std::size_t>(m.nPoints);
        // Each frame: a window position per point, a mark per triangle and
        // the corners of half the triangles (a closed surface shows about
        // half).
        const std::size_t perFrame = 12 * points + triangles;
        MeshArrays arrays;
        // 72 bytes a triangle, for half of them, whatever the normals.
        for (const bool faceNormals : {true, false}) {
            arrays.Build(m, faceNormals);
            EXPECT_EQ(arrays.Bytes(), perFrame + 36 * triangles) << c.name;
        }
        // A smaller mesh after it: nothing of the larger one is kept.
        CMesh small;
        Adopt(small, shapes::Torus(10, 6));
        arrays.Build(small, false);
        EXPECT_EQ(arrays.Bytes(), 12u * 60 + 120 + 36 * 120) << c.name;
    }
}

namespace {

// Column-major 4x4 products and the viewer's kind of view: a 45-degree
// perspective and the mesh turned and moved in front of the eye.
using Matrix = std::array<double, 16>;

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

Matrix Perspective(double aspect)
{
    const double f = 1.0 / std::tan(3.14159265358979 / 8.0), zNear = 0.1, zFar = 100.0;
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

Matrix Posed(double distance, double degrees)
{
    const double a = degrees * 3.14159265358979 / 180.0;
    // Turned about X by a, then about Y by a/2, then moved down -z.
    Matrix rx{1, 0, 0, 0, 0, std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, 1};
    const double b = a / 2;
    Matrix ry{std::cos(b), 0, -std::sin(b), 0, 0, 1, 0, 0, std::sin(b), 0, std::cos(b), 0, 0, 0, 0, 1};
    Matrix t{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -distance, 1};
    return Multiply(t, Multiply(rx, ry));
}

struct Seen {
    double x, y;  // window coordinates
    bool inside;  // inside the view volume
};

Seen Project(const Matrix& m, const glrec::Corner& c, const int viewport[4])
{
    const double x = m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12];
    const double y = m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13];
    const double z = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
    const double w = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
    const bool inside = w > 0 && std::fabs(x) < w && std::fabs(y) < w && std::fabs(z) < w;
    return {(x / w + 1) * 0.5 * viewport[2] + viewport[0], (y / w + 1) * 0.5 * viewport[3] + viewport[1], inside};
}

// The pixel centres (i + 1/2, j + 1/2) that the triangle holds, those on
// its edges included, and those its bounds hold.
struct Centres {
    long inTriangle = 0, inBounds = 0;
};

Centres CentresOf(const Seen p[3])
{
    Centres n;
    const double twice = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    const double s = twice < 0 ? -1.0 : 1.0;
    const double x0 = std::ceil(std::min({p[0].x, p[1].x, p[2].x}) - 0.5);
    const double x1 = std::floor(std::max({p[0].x, p[1].x, p[2].x}) - 0.5);
    const double y0 = std::ceil(std::min({p[0].y, p[1].y, p[2].y}) - 0.5);
    const double y1 = std::floor(std::max({p[0].y, p[1].y, p[2].y}) - 0.5);
    for (double j = y0; j <= y1; ++j) {
        for (double i = x0; i <= x1; ++i) {
            ++n.inBounds;
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const Seen& a = p[k];
                const Seen& b = p[(k + 1) % 3];
                inside = inside && s * ((b.x - a.x) * (j + 0.5 - a.y) - (b.y - a.y) * (i + 0.5 - a.x)) >= 0;
            }
            n.inTriangle += inside;
        }
    }
    return n;
}

} // namespace

// Under a view that culls faces, the arrays may leave out only what the
// library would not draw: the triangles kept come in the reference's order,
// and each left out lies inside the view volume and is culled or, filled,
// holds no pixel centre. On a noisy surface many small triangles hold a
// centre in their bounds but none in themselves: those go too.
TEST(MeshArrays, LeavesOutOnlyTrianglesTheLibraryWouldNotDraw)
{
    struct Case {
        const char* name;
        int frontFace;
        int cullMode;
        int polygonMode;
        double distance;
    } cases[] = {
        {"counter-clockwise, filled", GL_CCW, GL_BACK, GL_FILL, 3.0},
        {"clockwise, filled", GL_CW, GL_BACK, GL_FILL, 3.0},
        {"counter-clockwise, lines", GL_CCW, GL_BACK, GL_LINE, 3.0},
        {"front faces culled, points", GL_CCW, GL_FRONT, GL_POINT, 3.0},
        {"cut by the near plane and the sides", GL_CCW, GL_BACK, GL_FILL, 1.1},
    };
    CMesh smooth, noisy;
    Adopt(smooth, shapes::TorusWithFaces(140000));  // walked in parts
    smooth.ComputeNormals();
    // The same points each moved by up to about half an edge, at random.
    Adopt(noisy, shapes::TorusWithFaces(140000));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> move(-0.006f, 0.006f);
    for (int i = 0; i < noisy.nPoints; ++i) {
        noisy.pPoints[i].x += move(rng);
        noisy.pPoints[i].y += move(rng);
        noisy.pPoints[i].z += move(rng);
    }
    noisy.ComputeNormals();
    for (const Case& c : cases) {
        for (const bool faceNormals : {false, true}) {
            for (const CMesh* mesh : {&smooth, &noisy}) {
                const CMesh& m = *mesh;
                SCOPED_TRACE(std::string(c.name) + (faceNormals ? ", face normals" : ", vertex normals") +
                             (mesh == &noisy ? ", noisy" : ""));
                const std::vector<glrec::Corner> reference = Recorded([&] { Display(m, faceNormals); });
                MeshArrays arrays;
                arrays.Build(m, faceNormals);
                glrec::Reset();
                glrec::State& s = glrec::state;
                s.cullFace = true;
                s.cullMode = c.cullMode;
                s.frontFace = c.frontFace;
                s.polygonMode = c.polygonMode;
                const Matrix model = Posed(c.distance, 35.0);
                const Matrix projection = Perspective(800.0 / 600.0);
                std::copy(model.begin(), model.end(), s.modelview);
                std::copy(projection.begin(), projection.end(), s.projection);
                arrays.Draw(m);
                ASSERT_TRUE(glrec::faults.empty()) << glrec::faults.front();
                const std::vector<glrec::Corner> drawn = glrec::corners;
                ASSERT_EQ(drawn.size() % 3, 0u);

                const Matrix mvp = Multiply(projection, model);
                const double frontSign = c.frontFace == GL_CCW ? 1.0 : -1.0;
                std::size_t next = 0, leftOut = 0, outsideSeen = 0, leftOutWithCentreInBounds = 0;
                for (std::size_t t = 0; t < reference.size(); t += 3) {
                    if (next < drawn.size() && std::equal(reference.begin() + t, reference.begin() + t + 3,
                                                          drawn.begin() + next)) {
                        next += 3;
                        continue;
                    }
                    ++leftOut;
                    Seen p[3];
                    for (int k = 0; k < 3; ++k) p[k] = Project(mvp, reference[t + k], s.viewport);
                    ASSERT_TRUE(p[0].inside && p[1].inside && p[2].inside) << "triangle " << t / 3 << " was clipped";
                    const double area =
                        ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x)) * frontSign;
                    const bool culled = c.cullMode == GL_BACK ? area < 0 : area > 0;
                    if (culled) continue;
                    ASSERT_EQ(c.polygonMode, GL_FILL) << "triangle " << t / 3 << " faces the eye";
                    const Centres n = CentresOf(p);
                    ASSERT_EQ(n.inTriangle, 0) << "triangle " << t / 3 << " holds a pixel centre";
                    leftOutWithCentreInBounds += n.inBounds > 0;
                }
                ASSERT_EQ(next, drawn.size()) << "triangles drawn out of the reference's order";
                for (std::size_t t = 0; t < drawn.size(); t += 3)
                    for (int k = 0; k < 3; ++k) outsideSeen += !Project(mvp, drawn[t + k], s.viewport).inside;
                if (c.distance < 2.0) {
                    EXPECT_GT(outsideSeen, 0u) << "the pose was meant to cut the mesh";
                    EXPECT_GT(leftOut, 0u);
                } else {
                    // About half a closed surface faces away.
                    EXPECT_GT(leftOut, reference.size() / 3 / 3);
                }
                if (c.polygonMode == GL_FILL && mesh == &noisy) {
                    EXPECT_GT(leftOutWithCentreInBounds, 0u);
                }
            }
        }
    }
}

TEST(MeshArrays, ReadsThePointsAtDrawAndNeedsAllOfThem)
{
    CMesh m;
    Adopt(m, shapes::Torus(8, 6));
    m.ComputeNormals();
    MeshArrays arrays;
    arrays.Build(m, false);
    m.pPoints[0].x = 7.0f;  // no rebuild: the draw still sees the move
    EXPECT_EQ(Recorded([&] { arrays.Draw(m); }), Recorded([&] { Display(m, false); }));

    // A mesh with fewer points than the one built from would be read past
    // its end: nothing is drawn.
    CMesh fewer;
    Adopt(fewer, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
    EXPECT_TRUE(Recorded([&] { arrays.Draw(fewer); }).empty());

    // One with more (the same faces, points added past the end): the faces'
    // points are drawn, under a view that culls too.
    std::vector<Vector> points;
    for (int i = 0; i < m.nPoints; ++i) points.push_back({m.pPoints[i].x, m.pPoints[i].y, m.pPoints[i].z});
    for (int i = 0; i < 1000; ++i) points.push_back({0.001f * static_cast<float>(i), 0, 0});
    CMesh more;
    Adopt(more, points, fixtures::FacesOf(m));
    more.ComputeNormals();
    glrec::Reset();
    glrec::state.cullFace = true;
    for (int i = 0; i < 3; ++i) glrec::state.modelview[5 * i] = 0.1;
    arrays.Draw(more);
    EXPECT_TRUE(glrec::faults.empty());
    EXPECT_GT(glrec::corners.size(), 0u);
    EXPECT_LT(glrec::corners.size(), 3u * static_cast<std::size_t>(m.nFaces)) << "nothing culled";
}

// One triangle near pixel centres, in an 8 by 8 viewport under identity
// matrices (window = 4 ndc + 4): left out only when every centre its bounds
// hold lies beyond one of its edges by more than the rounding of the
// library's corners can move that edge.
TEST(MeshArrays, LeavesOutASmallTriangleOnlyWhenEveryCentreIsClearOfIt)
{
    struct Case {
        const char* name;
        double corners[3][2];  // window coordinates
        int frontFace;
        int polygonMode;
        int sampleBuffers;
        bool sent;
    } cases[] = {
        {"bounds between the centres", {{1.6, 1.6}, {2.4, 1.6}, {1.6, 2.4}}, GL_CCW, GL_FILL, 0, false},
        {"a centre a fifth of a pixel beyond the long edge", {{1, 1}, {2, 1}, {1, 1.6}}, GL_CCW, GL_FILL, 0, false},
        {"a sliver between two centres, each beyond another edge", {{1, 2}, {3, 1}, {3, 1.1}}, GL_CCW, GL_FILL, 0,
         false},
        {"a centre inside", {{1, 1}, {2.2, 1}, {1, 2.2}}, GL_CCW, GL_FILL, 0, true},
        {"a centre on an edge", {{1, 1}, {2, 1}, {1, 2}}, GL_CCW, GL_FILL, 0, true},
        {"a centre a hundredth of a pixel beyond an edge", {{1, 1}, {1.99, 1}, {1, 1.99}}, GL_CCW, GL_FILL, 0, true},
        {"only the last of four centres inside", {{1.4, 2.8}, {2.8, 1.4}, {2.8, 2.8}}, GL_CCW, GL_FILL, 0, true},
        {"clockwise fronts: a centre beyond the long edge", {{1, 1}, {1, 1.6}, {2, 1}}, GL_CW, GL_FILL, 0, false},
        {"clockwise fronts: a centre inside", {{1, 1}, {1, 2.2}, {2.2, 1}}, GL_CW, GL_FILL, 0, true},
        {"lines", {{1, 1}, {2, 1}, {1, 1.6}}, GL_CCW, GL_LINE, 0, true},
        {"several samples a pixel", {{1, 1}, {2, 1}, {1, 1.6}}, GL_CCW, GL_FILL, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector> points;
        for (const auto& w : c.corners)
            points.push_back({static_cast<float>(w[0] / 4 - 1), static_cast<float>(w[1] / 4 - 1), 0.0f});
        CMesh m;
        Adopt(m, points, Faces{{0, 1, 2}});
        m.ComputeNormals();
        MeshArrays arrays;
        arrays.Build(m, false);
        glrec::Reset();
        glrec::State& s = glrec::state;
        s.cullFace = true;
        s.frontFace = c.frontFace;
        s.polygonMode = c.polygonMode;
        s.sampleBuffers = c.sampleBuffers;
        const int viewport[4] = {0, 0, 8, 8};
        std::copy(viewport, viewport + 4, s.viewport);
        arrays.Draw(m);
        ASSERT_TRUE(glrec::faults.empty()) << glrec::faults.front();
        EXPECT_EQ(glrec::corners.size(), c.sent ? 3u : 0u);
    }
}

// The choice of one culled frame serves the next only while nothing it rests
// on has changed: frames in a row over two small triangles in the 8 by 8
// viewport, one holding a pixel centre, one a sliver beside a centre, with
// the points moved between frames without a rebuild.
TEST(MeshArrays, KeepsAFramesChoiceOnlyWhileItsViewAndPointsStay)
{
    const auto ndc = [](double w) { return static_cast<float>(w / 4 - 1); };
    CMesh m;
    Adopt(m,
          {{ndc(1), ndc(1), 0}, {ndc(2.2), ndc(1), 0}, {ndc(1), ndc(2.2), 0},   // holds (1.5, 1.5)
           {ndc(5), ndc(5), 0}, {ndc(6), ndc(5), 0}, {ndc(5), ndc(5.6), 0}},  // beside (5.5, 5.5)
          Faces{{0, 1, 2}, {3, 4, 5}});
    m.ComputeNormals();
    MeshArrays arrays;
    arrays.Build(m, false);
    struct Step {
        const char* name;
        std::function<void()> change;
        int cullMode;
        int polygonMode;
        std::size_t triangles;  // sent
    } steps[] = {
        {"first frame", [] {}, GL_BACK, GL_FILL, 1},
        {"the same again", [] {}, GL_BACK, GL_FILL, 1},
        {"lines", [] {}, GL_BACK, GL_LINE, 2},
        {"filled again", [] {}, GL_BACK, GL_FILL, 1},
        {"the sliver grown over its centre", [&] { m.pPoints[5].y = ndc(6.2); }, GL_BACK, GL_FILL, 2},
        {"front faces culled", [] {}, GL_FRONT, GL_FILL, 0},
        {"the first turned to face away",
         [&] {
             std::swap(m.pPoints[1].x, m.pPoints[2].x);
             std::swap(m.pPoints[1].y, m.pPoints[2].y);
         },
         GL_FRONT, GL_FILL, 1},
        {"the normals changed, the points not", [&] { m.pPoints[0].nz = 0.5f; }, GL_FRONT, GL_FILL, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        glrec::Reset();
        glrec::State& s = glrec::state;
        s.cullFace = true;
        s.cullMode = step.cullMode;
        s.polygonMode = step.polygonMode;
        const int viewport[4] = {0, 0, 8, 8};
        std::copy(viewport, viewport + 4, s.viewport);
        arrays.Draw(m);
        ASSERT_TRUE(glrec::faults.empty()) << glrec::faults.front();
        ASSERT_EQ(glrec::corners.size(), 3 * step.triangles);
        // What is sent is read from the mesh as it is now.
        for (const glrec::Corner& c : glrec::corners) {
            const bool ofTheMesh = std::any_of(m.pPoints, m.pPoints + m.nPoints, [&](const POINT_PLY& p) {
                return glrec::Corner{p.nx, p.ny, p.nz, p.x, p.y, p.z} == c;
            });
            EXPECT_TRUE(ofTheMesh);
        }
    }
}
