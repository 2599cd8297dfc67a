#include "measure/FeatureFaces.h"

#include <cmath>

#include <gtest/gtest.h>

#include "measure/FaceFan.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

// The flags in face order, the faces listed in Z-order as GroundTruth lists them.
std::vector<uint8_t> Features(const OwnedMesh& m, double angle)
{
    const MeshView v = m.View();
    const FaceLists lists = ListFaces(v, FacesInZOrder(v));
    std::vector<Vec3d> normals;
    for (size_t k = 0; k < lists.Faces(); ++k)
        normals.push_back(FanShapeOf(v.points, lists.Of(k), static_cast<int>(lists.Corners(k))).normal);
    const std::vector<uint8_t> listed = FindFeatureFaces(lists, StarsOf(lists, v.nPoints), normals.data(), angle);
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
    };
    for (const Case& c : cases) EXPECT_EQ(Features(c.mesh, 30.0), c.features) << c.name;
}

} // namespace
