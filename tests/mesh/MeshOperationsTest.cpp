/*
 * Checks the operations that CMesh performs in place: noise along the normals, scaling into a
 * sphere, flipping and computing normals, together with the generator behind the noise. A test
 * fills a mesh, mostly through Adopt, runs the operation and compares the result with hand-worked
 * values, with a copy taken beforehand or with a reference computation. ComputeNormals adds to the
 * normals already stored, so the normals a mesh holds before a call are part of its input. The
 * noise tests share one process-wide generator and therefore predict from a copy of its current
 * state, which lets them run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "filters/MedianFilter.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/NoiseRandom.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/Reference.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

// Stores the components as given, without normalising, because several tests need previous normals
// of length 2, 3 or 5.
void SetNormal(POINT_PLY& p, float x, float y, float z)
{
    p.nx = x;
    p.ny = y;
    p.nz = z;
}

Vector PointNormal(const CMesh& m, int i)
{
    return Vector(m.pPoints[i].nx, m.pPoints[i].ny, m.pPoints[i].nz);
}

Vector FaceNormal(const CMesh& m, int i)
{
    return Vector(m.pFaces[i].nx, m.pFaces[i].ny, m.pFaces[i].nz);
}

// EXPECT_FLOAT_EQ allows four units in the last place, so an expected 0 leaves room only for the
// tiniest denormals. It takes -0 as equal to 0 and fails on NaN.
void ExpectVec(const Vector& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

// A newly constructed generator must yield this exact sequence, since a changed start or step
// would change the noise that a given run produces.
TEST(NoiseRandom, FixedStartAndRange)
{
    CNoiseRandom g;
    const int first[] = {16838, 5758, 10113, 17515, 31051};
    for (int v : first) EXPECT_EQ(g.Next(), v);
    // The extremes start at the opposite ends so that the draws must pull them apart. With 200000
    // draws over 32768 values, about six per value, both ends are reached, and the fixed sequence
    // gives the same outcome on each run. The equalities below also rule out draws outside the
    // range.
    int lo = 32767, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = g.Next();
        lo = r < lo ? r : lo;
        hi = r > hi ? r : hi;
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

// One draw per point in point order, continuing from call to call: the moves
// match a copy of the process generator taken before the calls.
TEST(MeshNoise, MovesAlongTheNormalByOneDrawPerPoint)
{
    CMesh m;
    Adopt(m, shapes::TorusWithFaces(200));
    // Adopted points may carry zero normals, along which nothing would move.
    m.ComputeNormals();
    CNoiseRandom predict = NoiseRandom();
    for (int call = 0; call < 2; ++call) {
        // Noise replaces both positions and normals, so the formula below needs the old values of
        // both. The second round starts from the moved mesh and its recomputed normals.
        CMesh before(m);
        const float a = 0.02f;
        m.Noise(a);
        for (int i = 0; i < m.nPoints; ++i) {
            const POINT_PLY& p = before.pPoints[i];
            // Dividing by 32768 and not by the largest draw, 32767, keeps t strictly below a: the
            // largest draw gives about 0.0199994 for a = 0.02, and a draw of 16384 gives 0.01. The
            // comparisons are exact, so the order of these float operations matters.
            const float t = (static_cast<float>(predict.Next()) / 32768.0f) * a;
            ASSERT_EQ(m.pPoints[i].x, p.x + p.nx * t);
            ASSERT_EQ(m.pPoints[i].y, p.y + p.ny * t);
            ASSERT_EQ(m.pPoints[i].z, p.z + p.nz * t);
            ASSERT_GE(t, 0.0f);
            ASSERT_LT(t, a);
        }
        // The normals were recomputed from the moved points.
        CMesh recomputed(before);
        // This copies the new normals along with the moved positions. The loop after it puts the
        // old normals back, because ComputeNormals adds to what it finds and would otherwise start
        // from the wrong sums.
        std::memcpy(recomputed.pPoints, m.pPoints, m.nPoints * sizeof(POINT_PLY));
        for (int i = 0; i < m.nPoints; ++i)
            SetNormal(recomputed.pPoints[i], before.pPoints[i].nx, before.pPoints[i].ny, before.pPoints[i].nz);
        recomputed.ComputeNormals();
        EXPECT_EQ(std::memcmp(recomputed.pPoints, m.pPoints, m.nPoints * sizeof(POINT_PLY)), 0);
    }
    // Equal next draws show that the two calls together took exactly two draws per point. Drawing
    // from a copy leaves the process generator where it was.
    CNoiseRandom live = NoiseRandom();
    EXPECT_EQ(live.Next(), predict.Next());
}

// An amplitude of zero is no shortcut: the generator still advances by one draw per point, so
// later noise does not depend on the amplitudes used before.
TEST(MeshNoise, ZeroAmplitudeStillDrawsAndRecomputes)
{
    CMesh m;
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
    CNoiseRandom predict = NoiseRandom();
    m.Noise(0.0f);
    // The comparisons turn into the coordinates 0 or 1: x is 1 for point 1 alone, y is 1 for point
    // 2 alone.
    for (int i = 0; i < 3; ++i) ExpectVec(Vector(m.pPoints[i].x, m.pPoints[i].y, 0), i == 1, i == 2, 0);
    // Adopt left the normals zero, so these values can only come from the recomputation inside
    // Noise.
    ExpectVec(FaceNormal(m, 0), 0, 0, 1);
    ExpectVec(PointNormal(m, 2), 0, 0, 1);
    for (int i = 0; i < 3; ++i) predict.Next();
    CNoiseRandom live = NoiseRandom();
    EXPECT_EQ(live.Next(), predict.Next());
}

TEST(MeshNoise, WithoutPointsNothingIsDrawn)
{
    CMesh m;
    CNoiseRandom predict = NoiseRandom();
    m.Noise(0.5f);
    CNoiseRandom live = NoiseRandom();
    EXPECT_EQ(live.Next(), predict.Next());
}

// The box has its centre at (1, 1, 1) and a half-diagonal of sqrt(3), so each point becomes (p -
// centre) / sqrt(3). Point 2, (1, 0.5, 2), gives (0, -0.5, 1) / sqrt(3). The odd normals set here
// must come through unchanged, as shifting and uniform scaling do not turn them.
TEST(MeshNormalisation, BoxFromOriginToTwo)
{
    CMesh m;
    Adopt(m, {{0, 0, 0}, {2, 2, 2}, {1, 0.5f, 2}}, Faces{{0, 1, 2}});
    SetNormal(m.pPoints[0], 3, 4, 5);
    m.pFaces[0].nx = 7;
    m.Normalisation(1.0f);
    const float s = 1.0f / std::sqrt(3.0f);
    ExpectVec(Vector(m.pPoints[1].x, m.pPoints[1].y, m.pPoints[1].z), s, s, s);
    ExpectVec(Vector(m.pPoints[0].x, m.pPoints[0].y, m.pPoints[0].z), -s, -s, -s);
    ExpectVec(Vector(m.pPoints[2].x, m.pPoints[2].y, m.pPoints[2].z), 0, -0.5f * s, s);
    ExpectVec(PointNormal(m, 0), 3, 4, 5);
    EXPECT_EQ(m.pFaces[0].nx, 7.0f);
}

// The half-diagonal is 1 and the centre 0, so the factor is 2 and 0.25 becomes 0.5. These values
// are exact in float, hence EXPECT_EQ.
TEST(MeshNormalisation, RadiusTwoAlongX)
{
    CMesh m;
    Adopt(m, {{-1, 0, 0}, {0.25f, 0, 0}, {1, 0, 0}}, Faces{{0, 1, 2}});
    m.Normalisation(2.0f);
    EXPECT_EQ(m.pPoints[0].x, -2.0f);
    EXPECT_EQ(m.pPoints[1].x, 0.5f);
    EXPECT_EQ(m.pPoints[2].x, 2.0f);
    EXPECT_EQ(m.pPoints[1].y, 0.0f);
}

// Boxes without a finite, non-zero half-diagonal have no scale: the mesh stays.
TEST(MeshNormalisation, UnscalableMeshesStay)
{
    // The half-diagonals are zero, infinite and NaN in turn. A NaN in the first point spoils the
    // whole box, unlike one in a later point, which a test further down covers.
    const struct {
        const char* what;
        Vector a, b;
    } cases[] = {
        {"coincident points", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"infinite corner", {0, 0, 0}, {kInf, 0, 0}},
        {"NaN first point", {kNaN, 0, 0}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        CMesh m;
        Adopt(m, {c.a, c.b, c.a}, Faces{{0, 1, 2}});
        CMesh before(m);
        m.Normalisation(1.0f);
        // Bytes are compared because a NaN coordinate would not equal itself as a float.
        EXPECT_EQ(std::memcmp(m.pPoints, before.pPoints, 3 * sizeof(POINT_PLY)), 0) << c.what;
    }
    CMesh none;
    Adopt(none, {}, Faces{});
    none.Normalisation(1.0f);
    EXPECT_EQ(none.nPoints, 0);
}

// Boxes whose half-diagonal overflows float are measured in double: they end in
// the unit sphere like a small copy of the same shape, and a filter pass
// afterwards keeps every point finite; normals the reader could not compute
// are computed again.
TEST(MeshNormalisation, BoxesBeyondTheFloatRangeAreScaledLikeOthers)
{
    const std::vector<Vector> shape = {{-1, 0, 0}, {1, 1, 0}, {0.5f, -0.25f, 1}, {-0.5f, 1, 0.5f}};
    const Faces faces = {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}};
    CMeshAdjacent small;
    Adopt(small, shape, faces);
    small.Normalisation(1.0f);
    // At 3e19 the x extent is 6e19, whose square, 3.6e39, is past the float maximum of about
    // 3.4e38. At 3e38 the coordinates still fit, but the extent of 6e38 itself does not.
    for (float scale : {3e19f, 1e30f, 3e38f}) {
        std::vector<Vector> large;
        for (const Vector& v : shape) large.emplace_back(v.x * scale, v.y * scale, v.z * scale);
        CMeshAdjacent m;
        Adopt(m, large, faces);
        // What the reader leaves in the points of such a box: its float
        // normal sums overflowed.
        for (int i = 0; i < m.nPoints; ++i) m.pPoints[i].nx = m.pPoints[i].ny = m.pPoints[i].nz = kNaN;
        // ComputeNormals below adds to the stored normals, and a NaN would survive any sum, so the
        // NaN normals must be gone once this call returns.
        m.Normalisation(1.0f);
        for (int i = 0; i < m.nPoints; ++i) {
            EXPECT_NEAR(m.pPoints[i].x, small.pPoints[i].x, 1e-6f) << scale << " point " << i;
            EXPECT_NEAR(m.pPoints[i].y, small.pPoints[i].y, 1e-6f) << scale << " point " << i;
            EXPECT_NEAR(m.pPoints[i].z, small.pPoints[i].z, 1e-6f) << scale << " point " << i;
        }
        m.BuildAdjacency();
        m.ComputeNormals();
        // Working on a copy leaves the normals of small untouched for the next scale.
        CMesh smallNormals(small);
        smallNormals.ComputeNormals();
        for (int i = 0; i < m.nPoints; ++i) {
            EXPECT_NEAR(m.pPoints[i].nx, smallNormals.pPoints[i].nx, 1e-5f) << scale << " normal " << i;
            EXPECT_NEAR(m.pPoints[i].ny, smallNormals.pPoints[i].ny, 1e-5f) << scale << " normal " << i;
            EXPECT_NEAR(m.pPoints[i].nz, smallNormals.pPoints[i].nz, 1e-5f) << scale << " normal " << i;
        }
        MedianFilter(&m, false);
        for (int i = 0; i < m.nPoints; ++i)
            EXPECT_TRUE(std::isfinite(m.pPoints[i].x) && std::isfinite(m.pPoints[i].y) && std::isfinite(m.pPoints[i].z))
                << scale << " point " << i;
    }
}

// Comparisons with NaN are false, so such a point cannot move the bounds. The box runs from 0 to 2
// in x, with centre 1 and half-diagonal 1, which sends the outer points to -1 and 1. The NaN point
// itself stays NaN.
TEST(MeshNormalisation, NaNAfterTheFirstPointNeverEntersTheBox)
{
    CMesh m;
    Adopt(m, {{0, 0, 0}, {kNaN, kNaN, kNaN}, {2, 0, 0}}, Faces{{0, 1, 2}});
    m.Normalisation(1.0f);
    EXPECT_EQ(m.pPoints[0].x, -1.0f);
    EXPECT_EQ(m.pPoints[2].x, 1.0f);
    EXPECT_TRUE(std::isnan(m.pPoints[1].x));
}

TEST(MeshFlipNormals, TwiceRestoresEveryBitAndZeroBecomesNegative)
{
    CMesh m;
    Adopt(m, shapes::Cube(2));
    m.ComputeNormals();
    // Plants an exact zero: negating it gives -0, while subtracting it from 0 would give +0. Since
    // -0 == 0, only signbit or a comparison of bits can tell them apart.
    m.pFaces[0].nx = 0.0f;
    CMesh before(m);
    m.FlipNormals();
    EXPECT_TRUE(std::signbit(m.pFaces[0].nx));
    EXPECT_EQ(m.pPoints[3].nx, -before.pPoints[3].nx);
    EXPECT_EQ(m.pPoints[3].x, before.pPoints[3].x);
    m.FlipNormals();
    EXPECT_EQ(std::memcmp(m.pPoints, before.pPoints, m.nPoints * sizeof(POINT_PLY)), 0);
    for (int i = 0; i < m.nFaces; ++i) {
        EXPECT_TRUE(fixtures::SameBits(m.pFaces[i].nx, before.pFaces[i].nx));
        EXPECT_TRUE(fixtures::SameBits(m.pFaces[i].nz, before.pFaces[i].nz));
        // Flipping negates the stored normals and leaves the corner order alone.
        EXPECT_EQ(m.pFaces[i].pVertex[0], before.pFaces[i].pVertex[0]);
    }
}

// The previous normal is one more summand, taken at its full length. For (0, 3, 0) the sum with
// the face normal (0, 0, 1) is (0, 3, 1), of length sqrt(10). Point 1 starts from zero and so ends
// with the face normal alone.
TEST(MeshComputeNormals, TriangleCases)
{
    const float h = 1.0f / std::sqrt(2.0f);
    const struct {
        const char* what;
        Vector prior0;  // normal of point 0 before
        Vector expect0;
    } cases[] = {
        {"zero prior", {0, 0, 0}, {0, 0, 1}},
        {"prior along x adds", {1, 0, 0}, {h, 0, h}},
        {"prior of length 3 counts with its length", {0, 3, 0}, {0, 3 / std::sqrt(10.0f), 1 / std::sqrt(10.0f)}},
    };
    for (const auto& c : cases) {
        CMesh m;
        Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
        SetNormal(m.pPoints[0], c.prior0.x, c.prior0.y, c.prior0.z);
        m.ComputeNormals();
        SCOPED_TRACE(c.what);
        ExpectVec(FaceNormal(m, 0), 0, 0, 1);
        ExpectVec(PointNormal(m, 0), c.expect0.x, c.expect0.y, c.expect0.z);
        ExpectVec(PointNormal(m, 1), 0, 0, 1);
    }
}

TEST(MeshComputeNormals, DegenerateQuadRepeatedAndUnusedPoints)
{
    CMesh m;
    // Face 0 collinear; face 1 a quad whose fourth corner lies off the plane;
    // face 2 names point 5 twice; point 7 is used by no face.
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 5}, {0, 0, 3}, {0, 2, 3}, {4, 4, 4}},
          Faces{{0, 1, 2}, {0, 1, 3, 4}, {5, 0, 5}});
    SetNormal(m.pPoints[7], 0, 0, 2);
    SetNormal(m.pPoints[6], 0, 5, 0);
    m.ComputeNormals();
    // Collinear or coincident corners give a zero cross product. The normal must then stay zero
    // and not become NaN through a division by zero length, which would spread to the points of
    // the face.
    ExpectVec(FaceNormal(m, 0), 0, 0, 0);
    // The first three corners alone set a polygon's normal; the fourth, at height 5, does not tilt
    // it.
    ExpectVec(FaceNormal(m, 1), 0, 0, 1);
    ExpectVec(PointNormal(m, 4), 0, 0, 1);   // the quad's fourth corner receives it
    ExpectVec(PointNormal(m, 2), 0, 0, 0);   // only the collinear face: nothing added
    ExpectVec(FaceNormal(m, 2), 0, 0, 0);
    ExpectVec(PointNormal(m, 7), 0, 0, 1);   // unused: its previous normal, normalised
    ExpectVec(PointNormal(m, 6), 0, 1, 0);
}

// A point receives the face normal once per corner that names it, not once per face, so dropping
// repeated indices would change the sum.
TEST(MeshComputeNormals, IndexNamedTwiceAddsTwice)
{
    CMesh m;
    // Face 0 names point 0 twice (corners 0, 1, 2 are a proper triangle).
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Faces{{0, 1, 2, 0}, {0, 3, 1}});
    m.ComputeNormals();
    // Point 0: 2 * (0,0,1) + (0,1,0) (face 1's normal) -> (0, 1, 2) / sqrt(5).
    ExpectVec(FaceNormal(m, 1), 0, 1, 0);
    ExpectVec(PointNormal(m, 0), 0, 1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f));
}

// The mesh has a point but no faces, and all three operations must leave it alone. The normal of
// length 3 reveals any work done: normalising would make it 1, and flipping would make it
// negative.
TEST(MeshOperations, WithoutArraysNothingChanges)
{
    CMesh m;
    m.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
    m.nPoints = 1;
    m.pPoints[0].x = 2.0f;
    SetNormal(m.pPoints[0], 0, 3, 0);
    m.ComputeNormals();
    m.FlipNormals();
    m.Normalisation(1.0f);
    EXPECT_EQ(m.pPoints[0].x, 2.0f);
    EXPECT_EQ(m.pPoints[0].ny, 3.0f);
}

// Bit for bit the step-by-step float computation, whatever groups of faces
// or points the implementation works on: counts that are no multiple of four,
// degenerate and repeated corners, quads, tiny, huge and NaN coordinates, and
// previous normals of every length; for a plain mesh and for one with
// adjacency lists.
TEST(MeshComputeNormals, SameBitsAsTheStepByStepComputation)
{
    for (const bool withLists : {false, true}) {
        // Seeding inside the outer loop gives the plain meshes and those with lists the same data.
        std::mt19937 rng(3);
        for (int round = 0; round < 12; ++round) {
            // Five points are the least that the special positions 0 to 4 below need.
            const int np = 5 + round;
            std::vector<Vector> pts = fixtures::RandomPoints(rng, np);
            pts[1] = pts[0];
            pts[2] = Vector(1e-25f, 0, 0);
            if (round % 3 == 0) pts[3] = Vector(kNaN, 0, 0);
            // Cross products with edges near length one reach about 3e37, so their squared length
            // overflows float. Round 9 combines this point with the NaN point.
            if (round % 4 == 1) pts[4] = Vector(3e37f, -3e37f, 1);
            CMeshAdjacent m;
            Adopt(m, pts, fixtures::RandomFaces(rng, np, 9 + round));
            if (withLists) m.BuildAdjacency();
            ASSERT_EQ(m.HasAdjacency(), withLists);
            std::uniform_real_distribution<float> u(-2.0f, 2.0f);
            for (int i = 0; i < m.nPoints; ++i) SetNormal(m.pPoints[i], u(rng), u(rng), round % 2 ? u(rng) : 0.0f);
            // Taken after the normals are set, so that both computations start from the same
            // previous sums.
            CMesh expect(m);
            // The second pass starts from the normals left by the first, so it also checks the
            // accumulation onto results that are already normalised.
            for (int pass = 0; pass < 2; ++pass) {
                m.ComputeNormals();
                reference::ComputeNormals(expect);
            }
            SCOPED_TRACE(testing::Message() << (withLists ? "lists " : "plain ") << round);
            EXPECT_EQ(std::memcmp(m.pPoints, expect.pPoints, m.nPoints * sizeof(POINT_PLY)), 0);
            // Faces are compared field by field because their records also hold a pointer to the
            // corner list, and bits are compared because NaN normals are expected here.
            for (int f = 0; f < m.nFaces; ++f) {
                EXPECT_TRUE(fixtures::SameBits(m.pFaces[f].nx, expect.pFaces[f].nx)) << " face " << f;
                EXPECT_TRUE(fixtures::SameBits(m.pFaces[f].ny, expect.pFaces[f].ny)) << " face " << f;
                EXPECT_TRUE(fixtures::SameBits(m.pFaces[f].nz, expect.pFaces[f].nz)) << " face " << f;
            }
        }
    }
}

// Meshes past the size that the caches hold, whose lists are summed or not
// depending on how the points are numbered: the same bits either way.
TEST(MeshComputeNormals, SameBitsOnLargeMeshesInEveryNumbering)
{
    // The three cases differ in how near to each other the points of a face lie in memory. The
    // fixed seeds make each run use the same meshes.
    const struct { const char* what; shapes::Shape shape; } cases[] = {
        {"torus", shapes::TorusWithFaces(300000)},
        {"shuffled torus", shapes::Shuffled(shapes::TorusWithFaces(300000), 9)},
        {"subdivided torus", shapes::Subdivided(300000, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeshAdjacent m;
        Adopt(m, c.shape);
        m.BuildAdjacency();
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < m.nPoints; ++i) SetNormal(m.pPoints[i], u(rng), u(rng), u(rng));
        CMesh expect(m);
        for (int pass = 0; pass < 2; ++pass) {
            m.ComputeNormals();
            reference::ComputeNormals(expect);
        }
        // ASSERT ends the test at the first difference, where EXPECT could report hundreds of
        // thousands of faces.
        ASSERT_EQ(std::memcmp(m.pPoints, expect.pPoints, m.nPoints * sizeof(POINT_PLY)), 0);
        for (int f = 0; f < m.nFaces; ++f)
            ASSERT_TRUE(fixtures::SameBits(m.pFaces[f].nx, expect.pFaces[f].nx) &&
                        fixtures::SameBits(m.pFaces[f].ny, expect.pFaces[f].ny) &&
                        fixtures::SameBits(m.pFaces[f].nz, expect.pFaces[f].nz))
                << " face " << f;
    }
}
