#include "measure/MeshMetrics.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "batch/BatchPipeline.h"
#include "tests/support/Shapes.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/MeshPipeline.h"

namespace {

const double kPi = 3.14159265358979323846;

// A CMesh holding the shape, with normals from the library.
void Fill(CMesh* mesh, const shapes::Shape& s)
{
    mesh->Release();
    shapes::ToArrays(s, &mesh->nPoints, &mesh->pPoints, &mesh->nFaces, &mesh->pFaces);
    mesh->ComputeNormals();
}

// Every face compared and turned by the angle, no point moved.
void ExpectUnmoved(const MeshMetrics& m, double angleDeg)
{
    EXPECT_EQ(m.facesCompared, m.faces);
    EXPECT_EQ(m.normalAngleMeanDeg, angleDeg);
    EXPECT_EQ(m.normalAngleMaxDeg, angleDeg);
    EXPECT_EQ(m.displacementRms, 0.0);
    EXPECT_EQ(m.displacementMax, 0.0);
    EXPECT_EQ(m.areaChange, 0.0);
    EXPECT_EQ(m.volumeChange, 0.0);
}

TEST(MeshMetrics, AreaAndVolumeOfKnownShapes)
{
    CMesh cube;
    Fill(&cube, shapes::Cube(1));
    EXPECT_EQ(SurfaceArea(cube), 24.0);
    EXPECT_EQ(EnclosedVolume(cube), 8.0);
    // Thirds are not exact in float: the corners stay, the inner points round.
    Fill(&cube, shapes::Cube(3));
    EXPECT_NEAR(SurfaceArea(cube), 24.0, 1e-9);
    EXPECT_NEAR(EnclosedVolume(cube), 8.0, 1e-9);
    // Reversing the winding makes the volume negative, not the area.
    for (int i = 0; i < cube.nFaces; ++i) std::swap(cube.pFaces[i].pVertex[1], cube.pFaces[i].pVertex[2]);
    EXPECT_NEAR(SurfaceArea(cube), 24.0, 1e-9);
    EXPECT_NEAR(EnclosedVolume(cube), -8.0, 1e-9);

    // The unit square as two triangles; an open surface through the origin
    // encloses nothing.
    CMesh square;
    Fill(&square, shapes::Grid(1, 1));
    EXPECT_DOUBLE_EQ(SurfaceArea(square), 1.0);
    EXPECT_DOUBLE_EQ(EnclosedVolume(square), 0.0);

    // A quadrilateral counts as its fan of two triangles.
    {
        // One face of four corners, 0 1 2 3 counter-clockwise: a 2 by 1 rectangle.
        CMesh quad;
        shapes::Shape s;
        s.xyz = {0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
        s.tri = {0, 1, 2};
        Fill(&quad, s);
        uint32_t* corners = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
        for (uint32_t k = 0; k < 4; ++k) corners[k] = k;
        std::free(quad.pFaces[0].pVertex);
        quad.pFaces[0].pVertex = corners;
        quad.pFaces[0].nVertex = 4;
        EXPECT_DOUBLE_EQ(SurfaceArea(quad), 2.0);
    }

    // The torus's volume approaches 2 pi^2 R r^2 from below as it gets finer.
    CMesh torus;
    Fill(&torus, shapes::Torus(256, 128, 1.0f, 0.35f));
    const double exact = 2 * kPi * kPi * 1.0 * 0.35 * 0.35;
    EXPECT_LT(EnclosedVolume(torus), exact);
    EXPECT_NEAR(EnclosedVolume(torus), exact, exact * 1e-3);
    EXPECT_NEAR(SurfaceArea(torus), 4 * kPi * kPi * 0.35, 4 * kPi * kPi * 0.35 * 1e-3);

    const CMesh empty;
    EXPECT_EQ(SurfaceArea(empty), 0.0);
    EXPECT_EQ(EnclosedVolume(empty), 0.0);
}

TEST(MeshMetrics, IdenticalMeshesGiveZeros)
{
    CMesh original;
    Fill(&original, shapes::Torus(24, 12));
    const CMesh copy(original);
    MeshMetrics m;
    ASSERT_TRUE(CompareMeshes(original, copy, &m));
    EXPECT_EQ(m.vertices, original.nPoints);
    EXPECT_EQ(m.faces, original.nFaces);
    ExpectUnmoved(m, 0.0);
    EXPECT_DOUBLE_EQ(m.areaOriginal, m.area);
    EXPECT_GT(m.volumeOriginal, 0.0);
}

TEST(MeshMetrics, FlippedNormalsAreHalfATurnWithoutDisplacement)
{
    CMesh original;
    Fill(&original, shapes::Cube(2));
    CMesh flipped(original);
    flipped.FlipNormals();
    MeshMetrics m;
    ASSERT_TRUE(CompareMeshes(original, flipped, &m));
    ExpectUnmoved(m, 180.0);
}

TEST(MeshMetrics, AnglesAndDisplacementsOfHandMadeChanges)
{
    // Four faces; one normal turned by a right angle, one by a tiny angle that
    // acos of a rounded dot product would lose.
    CMesh original;
    Fill(&original, shapes::Grid(1, 2));
    ASSERT_EQ(original.nFaces, 4);
    ASSERT_EQ(original.nPoints, 6);
    CMesh working(original);
    working.pFaces[1].nx = 1.0f;
    working.pFaces[1].ny = 0.0f;
    working.pFaces[1].nz = 0.0f;
    const float tiny = 1e-5f;
    working.pFaces[2].nx = tiny;  // about 5.7e-4 degrees off +z
    // Vertex 0 moves by a 3-4-5 triangle, vertex 5 by 1 along z.
    working.pPoints[0].x += 3.0f;
    working.pPoints[0].y += 4.0f;
    working.pPoints[5].z += 1.0f;

    MeshMetrics m;
    ASSERT_TRUE(CompareMeshes(original, working, &m));
    const double tinyDeg = std::atan(double(tiny)) * 180.0 / kPi;
    EXPECT_EQ(m.facesCompared, 4);
    EXPECT_DOUBLE_EQ(m.normalAngleMaxDeg, 90.0);
    EXPECT_DOUBLE_EQ(m.normalAngleMeanDeg, (90.0 + tinyDeg) / 4);
    EXPECT_DOUBLE_EQ(m.displacementMax, 5.0);
    EXPECT_DOUBLE_EQ(m.displacementRms, std::sqrt((25.0 + 1.0) / 6));
    EXPECT_EQ(m.volumeOriginal, 0.0);
    EXPECT_TRUE(std::isnan(m.volumeChange));  // no relative change of nothing
}

TEST(MeshMetrics, FacesWithoutNormalAreLeftOut)
{
    CMesh original;
    Fill(&original, shapes::Grid(1, 1));
    CMesh working(original);
    working.pFaces[0].nx = working.pFaces[0].ny = working.pFaces[0].nz = 0.0f;
    MeshMetrics m;
    ASSERT_TRUE(CompareMeshes(original, working, &m));
    EXPECT_EQ(m.facesCompared, 1);
    EXPECT_EQ(m.normalAngleMaxDeg, 0.0);

    working.pFaces[1].nx = working.pFaces[1].ny = working.pFaces[1].nz = 0.0f;
    ASSERT_TRUE(CompareMeshes(original, working, &m));
    EXPECT_EQ(m.facesCompared, 0);
    EXPECT_TRUE(std::isnan(m.normalAngleMeanDeg));
    EXPECT_TRUE(std::isnan(m.normalAngleMaxDeg));
    EXPECT_EQ(m.displacementMax, 0.0);
}

TEST(MeshMetrics, ADifferentMeshIsNotCompared)
{
    CMesh a, b;
    Fill(&a, shapes::Grid(2, 2));
    Fill(&b, shapes::Grid(2, 3));
    MeshMetrics m;
    m.vertices = 77;
    EXPECT_FALSE(CompareMeshes(a, b, &m));
    const CMesh empty;
    EXPECT_FALSE(CompareMeshes(a, empty, &m));
    EXPECT_FALSE(CompareMeshes(empty, a, &m));
    EXPECT_EQ(m.vertices, 77);
}

TEST(MeshMetrics, JsonAndTable)
{
    MeshMetrics m;
    m.vertices = 8;
    m.faces = 12;
    m.facesCompared = 11;
    m.normalAngleMeanDeg = 0.1;
    m.normalAngleMaxDeg = 180.0;
    m.displacementRms = 1.0 / 3.0;
    m.displacementMax = 2.5e-7;
    m.areaOriginal = 24.0;
    m.area = 23.0;
    m.areaChange = -1.0 / 24.0;
    m.volumeOriginal = 0.0;
    m.volume = 0.0;
    m.volumeChange = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FormatMetricsJson(m),
              "{\"vertices\":8,\"faces\":12,\"faces_compared\":11,"
              "\"normal_angle_mean_deg\":0.1,\"normal_angle_max_deg\":180,"
              "\"displacement_rms\":0.3333333333333333,\"displacement_max\":2.5e-07,"
              "\"area_original\":24,\"area\":23,\"area_relative_change\":-0.041666666666666664,"
              "\"volume_original\":0,\"volume\":0,\"volume_relative_change\":null}\n");
    EXPECT_EQ(FormatMetricsTable(m),
              "Metrics, working copy against the original\n"
              "  faces compared        : 11 of 12\n"
              "  normal angle, mean    : 0.100000 deg\n"
              "  normal angle, max     : 180.000000 deg\n"
              "  displacement, RMS     : 3.333333e-01\n"
              "  displacement, max     : 2.500000e-07\n"
              "  surface area, change  : -4.166667 %\n"
              "  volume, change        : n/a\n");
}

// One Laplacian pass on the octahedron, worked out by hand.
// Loading puts its bounding box [-1,1]^3 on the origin and scales the half
// diagonal sqrt(3) to 1: the six corners lie at a = 1/sqrt(3) on the axes.
// Every corner's neighbours are the four corners not opposite it; they come
// in opposite pairs, so their mean is the origin, and one pass with fraction
// lambda moves p to p + lambda (0 - p) = (1 - lambda) p. With lambda 0.1 the
// octahedron is scaled by 0.9 about its centre:
//   every corner moves by 0.1 a, so RMS = max displacement = 0.1 / sqrt(3);
//   the area scales by 0.9^2 = 0.81: relative change -0.19;
//   the volume by 0.9^3 = 0.729: relative change -0.271;
//   the faces keep their directions: normal angle 0.
// Before the pass: area 8 (sqrt(3)/4)(a sqrt(2))^2 = 4 sqrt(3) a^2 = 4/sqrt(3),
// volume (4/3) a^3.
TEST(MeshMetrics, OneLaplacianPassShrinksTheOctahedronByNineTenths)
{
    batchtest::TempDir dir;
    const std::string path = dir.Path("octahedron.ply");
    batchtest::WriteText(path, batchtest::kOctahedronPly);

    CMeshAdjacent original;
    LoadAsViewer(&original, path.c_str());
    ASSERT_EQ(original.nPoints, 6);
    ASSERT_EQ(original.nFaces, 8);
    CMeshAdjacent working;
    working = original;
    ApplyStep(&working, batchtest::Step("laplacian", 1, {0.1f}));

    MeshMetrics m;
    ASSERT_TRUE(CompareMeshes(original, working, &m));
    const double a = 1.0 / std::sqrt(3.0);
    const double tol = 1e-6;  // float geometry
    EXPECT_NEAR(m.areaOriginal, 4.0 / std::sqrt(3.0), tol);
    EXPECT_NEAR(m.volumeOriginal, 4.0 / 3.0 * a * a * a, tol);
    EXPECT_NEAR(m.displacementMax, 0.1 * a, tol);
    EXPECT_NEAR(m.displacementRms, 0.1 * a, tol);
    EXPECT_NEAR(m.areaChange, -0.19, tol);
    EXPECT_NEAR(m.volumeChange, -0.271, tol);
    EXPECT_EQ(m.facesCompared, 8);
    EXPECT_LT(m.normalAngleMaxDeg, 1e-3);

    // The same by lambda 0.5: scale 0.5, area 0.25, volume 0.125.
    working = original;
    ApplyStep(&working, batchtest::Step("laplacian", 1, {0.5f}));
    ASSERT_TRUE(CompareMeshes(original, working, &m));
    EXPECT_NEAR(m.displacementMax, 0.5 * a, tol);
    EXPECT_NEAR(m.areaChange, -0.75, tol);
    EXPECT_NEAR(m.volumeChange, -0.875, tol);
}

} // namespace

namespace {

// The comparer adds up the working copy's area and volume in its own walk
// over the faces: the sums must be those of SurfaceArea and EnclosedVolume.
TEST(MeshComparer, SameFiguresAsCompareMeshesOverARun)
{
    CMeshAdjacent original;
    const shapes::Shape s = shapes::Shuffled(shapes::Torus(30, 14), 7);
    shapes::ToArrays(s, &original.nPoints, &original.pPoints, &original.nFaces, &original.pFaces);
    original.BuildAdjacency();
    original.ComputeNormals();
    CMeshAdjacent working;
    working = original;
    const MeshComparer comparer(original);
    const BatchStep steps[] = {batchtest::Step("noise", 1, {0.02f}), batchtest::Step("median", 2),
                               batchtest::Step("laplacian", 2, {0.1f}), batchtest::Step("flip")};
    for (const BatchStep& step : steps) {
        ApplyStep(&working, step);
        MeshMetrics once, many;
        ASSERT_TRUE(CompareMeshes(original, working, &once));
        ASSERT_TRUE(comparer.Compare(working, &many));
        EXPECT_EQ(FormatMetricsJson(once), FormatMetricsJson(many));
        EXPECT_EQ(many.area, SurfaceArea(working));
        EXPECT_EQ(many.volume, EnclosedVolume(working));
    }
    CMesh other;
    Fill(&other, shapes::Cube(2));
    MeshMetrics m;
    EXPECT_FALSE(comparer.Compare(other, &m));
}

} // namespace
