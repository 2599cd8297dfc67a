#include "measure/FeatureFaces.h"

#include <cmath>

#include <gtest/gtest.h>

#include "measure/FaceFan.h"
#include "tests/measure/BruteForce.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

// The flags in face order, the faces listed in Z-order as GroundTruth lists
// them; the points walked in the faces' order and in their numbers' (the
// flags must agree: the choice is for speed).
std::vector<uint8_t> Features(const OwnedMesh& m, double angle)
{
    const MeshView v = m.View();
    const FaceLists lists = ListFaces(v, FacesInZOrder(v));
    std::vector<Vec3d> normals;
    for (size_t k = 0; k < lists.Faces(); ++k)
        normals.push_back(FanShapeOf(v.points, lists.Of(k), static_cast<int>(lists.Corners(k))).normal);
    const PointStars stars = StarsOf(lists, v.nPoints);
    const std::vector<uint8_t> listed = FindFeatureFaces(lists, stars, normals.data(), angle);
    EXPECT_EQ(FindFeatureFaces(lists, stars, normals.data(), angle, PointNumbers::spatial), listed);
    std::vector<uint8_t> flags(listed.size());
    for (size_t k = 0; k < listed.size(); ++k) flags[lists.face[k]] = listed[k];
    return flags;
}

// On a cube, the faces with a side along one of its edges: both ends of the
// side on the same edge line (the same two coordinates at +-1).
TEST(FeatureFaces, CubeEdgesAndNoneOnSmoothOrFlat)
{
    const OwnedMesh cube(shapes::Shuffled(shapes::Cube(4), 2));
    std::vector<uint8_t> alongEdges;
    for (const auto& face : cube.lists) {
        bool along = false;
        for (size_t k = 0; k < face.size(); ++k) {
            const POINT_PLY& a = cube.points[face[k]];
            const POINT_PLY& b = cube.points[face[(k + 1) % face.size()]];
            const float ca[3] = {a.x, a.y, a.z}, cb[3] = {b.x, b.y, b.z};
            int shared = 0;
            for (int i = 0; i < 3; ++i) shared += std::fabs(ca[i]) == 1.0f && ca[i] == cb[i];
            along = along || shared == 2;
        }
        alongEdges.push_back(along);
    }
    EXPECT_EQ(Features(cube, 30.0), alongEdges);
    EXPECT_GT(std::count(alongEdges.begin(), alongEdges.end(), 1), 80);
    // The cube's dihedral angles are 90 degrees: none above 95.
    const std::vector<uint8_t> above95 = Features(cube, 95.0);
    EXPECT_EQ(std::count(above95.begin(), above95.end(), 1), 0);
    // A flat grid, and a smooth torus whose dihedral angles stay under 23 degrees.
    for (const OwnedMesh& m : {OwnedMesh(shapes::Grid(6, 6)), OwnedMesh(shapes::Torus(48, 16))}) {
        const std::vector<uint8_t> f = Features(m, 30.0);
        EXPECT_EQ(std::count(f.begin(), f.end(), 1), 0);
    }
}

TEST(FeatureFaces, EdgeRules)
{
    struct Case {
        const char* name;
        OwnedMesh mesh;
        std::vector<uint8_t> features;
    };
    // Points: an edge 0-1 on the x axis; 2 at +y, 3 at -y (flat with 2), 4 at +z, 5 beyond 2.
    const std::vector<std::vector<float>> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 0}};
    const Case cases[] = {
        {"a fold at 90 degrees", OwnedMesh(p, {{0, 1, 2}, {1, 0, 4}}), {1, 1}},
        {"flat", OwnedMesh(p, {{0, 1, 2}, {1, 0, 3}}), {0, 0}},
        // Normals, not windings, are compared: a neighbour wound against
        // the other is 180 degrees from it.
        {"flat, wound against", OwnedMesh(p, {{0, 1, 2}, {0, 1, 3}}), {1, 1}},
        // Three faces on one edge: the largest angle over its pairs makes all
        // three feature faces, the two flat ones included; a face beyond,
        // flat with its neighbour, stays smooth.
        {"a book of three", OwnedMesh(p, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 5, 2}}), {1, 1, 1, 0}},
        {"a boundary edge", OwnedMesh(p, {{0, 1, 4}}), {0}},
        // A face without a normal makes no pair.
        {"with a face of no area", OwnedMesh(p, {{0, 1, 2}, {1, 0, 0}}), {0, 0}},
        // Touching at a corner only is no shared edge.
        {"a corner shared", OwnedMesh(p, {{0, 1, 2}, {0, 3, 4}}), {0, 0}},
        // A face of two corners has no normal, yet it lies on its edge.
        {"two corners on a fold", OwnedMesh(p, {{0, 1, 2}, {1, 0}, {1, 0, 4}}), {1, 1, 1}},
        {"two corners on a flat edge", OwnedMesh(p, {{0, 1, 2}, {1, 0}, {1, 0, 3}}), {0, 0, 0}},
        // A polygon's side, taken whichever way it runs; a diagonal is no side.
        {"a quad on a fold", OwnedMesh(p, {{0, 1, 2}, {0, 4, 5, 1}}), {1, 1}},
        {"a quad's diagonal", OwnedMesh(p, {{0, 1, 4}, {0, 3, 1, 2}}), {0, 0}},
        // A face naming a corner twice still has its other sides.
        {"a corner named twice", OwnedMesh(p, {{0, 1, 2}, {1, 0, 0, 4}}), {1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Features(c.mesh, 30.0), c.features) << c.name;
}

// Against the edges gathered from every face's sides by definition, on
// meshes where points are shared at random: faces of one to six corners,
// corners named twice, many faces on an edge; enough faces to run in parts;
// and a noisy cube.
TEST(FeatureFaces, MatchTheBruteForceTranscription)
{
    const struct {
        const char* name;
        OwnedMesh mesh;
    } cases[] = {
        {"dense", fixtures::Scattered(40, 300, 1)},
        {"in parts", fixtures::Scattered(12000, 60000, 2)},
        {"cube, noisy", fixtures::Noisy(OwnedMesh(shapes::Shuffled(shapes::Cube(6), 3)), 0.05f, 4)},
    };
    for (const auto& c : cases)
        for (double angle : {10.0, 30.0, 60.0}) {
            const std::vector<bool> want = brute::FeatureFaces(c.mesh.View(), angle);
            const std::vector<uint8_t> got = Features(c.mesh, angle);
            ASSERT_EQ(got.size(), want.size());
            int features = 0, differ = 0;
            for (size_t f = 0; f < got.size(); ++f) {
                features += want[f];
                differ += (got[f] != 0) != want[f];
            }
            EXPECT_EQ(differ, 0) << c.name << " at " << angle;
            EXPECT_GT(features, 0) << c.name << " at " << angle;
            EXPECT_LT(features, static_cast<int>(got.size())) << c.name << " at " << angle;
        }
}

} // namespace
