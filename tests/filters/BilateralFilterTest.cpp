#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "filters/BilateralFilter.h"
#include "tests/filters/FilterFixtures.h"

using namespace filterfixtures;
using fixtures::Faces;

namespace {

double AngleDeg(const FACE_PLY& a, const FACE_PLY& b)
{
    const double d = double(a.nx) * b.nx + double(a.ny) * b.ny + double(a.nz) * b.nz;
    return std::acos(std::max(-1.0, std::min(1.0, d))) * 180.0 / 3.14159265358979;
}

double LargestTurn(const CMesh& a, const CMesh& b)
{
    double most = 0;
    for (int f = 0; f < a.nFaces; ++f) most = std::max(most, AngleDeg(a.pFaces[f], b.pFaces[f]));
    return most;
}

} // namespace

TEST(BilateralSigmaC, MeanCentroidDistanceOfEdgeNeighbours)
{
    // Two triangles across an edge, centroids (1, 1, 0) and (2, 2, 0); a
    // third sharing only a corner does not count.
    CMeshAdjacent m;
    Make(m, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}, {-3, 0, 0}, {-3, -3, 0}}, Faces{{0, 1, 2}, {1, 3, 2}, {0, 4, 5}});
    EXPECT_EQ(BilateralSigmaC(m), std::sqrt(2.0f));

    // A strip of three: pairs (0, 1) at sqrt 2 and (1, 2) at sqrt 5, each once.
    CMeshAdjacent strip;
    Make(strip, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}, {6, 0, 0}}, Faces{{0, 1, 2}, {1, 3, 2}, {1, 4, 3}});
    const double d12 = std::sqrt(double(2.0f - 4.0f) * (2.0f - 4.0f) + double(2.0f - 1.0f) * (2.0f - 1.0f));
    EXPECT_FLOAT_EQ(BilateralSigmaC(strip), float((std::sqrt(2.0) + d12) / 2.0));

    CMeshAdjacent lone, empty;
    Make(lone, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Faces{{0, 1, 2}});
    EXPECT_EQ(BilateralSigmaC(lone), 0.0f);
    EXPECT_EQ(BilateralSigmaC(empty), 0.0f);
}

// On a clean cube a tiny sigma_s weighs only the neighbours on a face's own
// side: nothing moves, edges and corners stay sharp. A wide sigma_s weighs
// the other side too, and the faces along the edges turn.
TEST(BilateralFilter, TinySigmaSKeepsACubesEdgesSharp)
{
    for (bool fastPath : {false, true}) {
        CMeshAdjacent start;
        Make(start, shapes::Cube(6));
        CMeshAdjacent sharp(start), wide(start);
        for (int pass = 0; pass < 5; ++pass) {
            (fastPath ? BilateralFilter : BilateralFilterPlain)(&sharp, 0.05f);
            (fastPath ? BilateralFilter : BilateralFilterPlain)(&wide, 2.0f);
        }
        double moved = 0;
        for (int v = 0; v < sharp.nPoints; ++v)
            moved = std::max({moved, std::fabs(double(sharp.pPoints[v].x) - start.pPoints[v].x),
                              std::fabs(double(sharp.pPoints[v].y) - start.pPoints[v].y),
                              std::fabs(double(sharp.pPoints[v].z) - start.pPoints[v].z)});
        EXPECT_LT(moved, 1e-6) << (fastPath ? "fast" : "plain");
        EXPECT_LT(LargestTurn(sharp, start), 1e-3) << (fastPath ? "fast" : "plain");
        EXPECT_GT(LargestTurn(wide, start), 5.0) << (fastPath ? "fast" : "plain");
    }
}

// A sigma_s without a positive finite 2 sigma_s^2 leaves the mesh alone.
TEST(BilateralFilter, SigmaSWithoutAWeightChangesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float sigmaS : {0.0f, nan, std::numeric_limits<float>::infinity(), 1e-30f, 1e30f})
        for (bool fastPath : {false, true}) {
            CMeshAdjacent m;
            Make(m, shapes::Cube(3), 0.05f, 3);
            const CMeshAdjacent before(m);
            (fastPath ? BilateralFilter : BilateralFilterPlain)(&m, sigmaS);
            std::string why;
            EXPECT_TRUE(SameBits(m, before, &why)) << sigmaS << ": " << why;
        }
    // A negative one acts as its magnitude.
    CMeshAdjacent negative, positive;
    Make(negative, shapes::Cube(3), 0.05f, 3);
    Make(positive, shapes::Cube(3), 0.05f, 3);
    BilateralFilter(&negative, -0.3f);
    BilateralFilter(&positive, 0.3f);
    std::string why;
    EXPECT_TRUE(SameBits(negative, positive, &why)) << why;
}

namespace {

// Positions and face normals equal float for float, any NaN matching any
// NaN: which NaN an operation passes on is the compiler's choice of operand
// order, not the filter's.
bool SameUpToNaNs(const CMesh& a, const CMesh& b, std::string* why)
{
    auto same = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; };
    for (int v = 0; v < a.nPoints; ++v)
        if (!same(a.pPoints[v].x, b.pPoints[v].x) || !same(a.pPoints[v].y, b.pPoints[v].y) ||
            !same(a.pPoints[v].z, b.pPoints[v].z)) {
            *why = "point " + std::to_string(v);
            return false;
        }
    for (int f = 0; f < a.nFaces; ++f)
        if (!same(a.pFaces[f].nx, b.pFaces[f].nx) || !same(a.pFaces[f].ny, b.pFaces[f].ny) ||
            !same(a.pFaces[f].nz, b.pFaces[f].nz)) {
            *why = "face " + std::to_string(f);
            return false;
        }
    return true;
}

} // namespace

// Normals that give a neighbour no finite exponent (NaN) or an infinite
// one: the fast path finds each face's least exponent, four neighbours at a
// time, as the plain comparison does, which passes over a NaN, down to a face
// whose neighbours all lack one.
TEST(BilateralFilter, NeighboursWithoutAFiniteExponentAsInThePlainPath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        bool (*spoilt)(int f);
        float value;
    } cases[] = {
        {"a few NaN normals", [](int f) { return f % 17 == 5; }, nan},
        {"a few infinite normals", [](int f) { return f % 13 == 2; }, inf},
        {"NaN everywhere but face 40", [](int f) { return f != 40; }, nan},
    };
    for (const auto& c : cases) {
        CMeshAdjacent start;
        Make(start, shapes::Grid(9, 9), 0.01f, 4);
        int spoilt = 0;
        for (int f = 0; f < start.nFaces; ++f)
            if (c.spoilt(f)) {
                start.pFaces[f].nx = c.value;
                ++spoilt;
            }
        ASSERT_GT(spoilt, 0) << c.what;
        CMeshAdjacent fast(start), plain(start);
        BilateralFilter(&fast);
        BilateralFilterPlain(&plain);
        std::string why;
        EXPECT_TRUE(SameUpToNaNs(fast, plain, &why)) << c.what << ": " << why;
    }
}
