#include <gtest/gtest.h>

#include <string>

#include "filters/MeanFilter.h"
#include "tests/filters/FilterFixtures.h"
#include "tests/filters/Transcriptions.h"

using namespace filterfixtures;
using fixtures::Faces;

namespace {

void SetNormal(CMesh& m, int f, const Vector& n)
{
    m.pFaces[f].nx = n.x;
    m.pFaces[f].ny = n.y;
    m.pFaces[f].nz = n.z;
}

// Face 0 = (0, 1, 2) with two edge neighbours across its side 0-1 and one
// face sharing only its corner 1; corner 2 is its own, so where it ends
// shows face 0's filtered normal: on the plane through face 0's centroid.
void FaceWithOwnCorner(CMeshAdjacent& m)
{
    Make(m, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0.5f}, {1, -2, 0}, {1, -1, 2}, {3, 1, 0}, {3, -1, 0}},
         Faces{{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 5, 6}});
}

float Along(const CMesh& m, int v, const Vector& n, const Vector& c)
{
    return (Vector(m.pPoints[v].x, m.pPoints[v].y, m.pPoints[v].z) - c) % n;
}

} // namespace

// Both filters of face normals, where all of a face's neighbours share one
// normal: the face takes it, whatever its own; for the bilateral filter also
// when its own is 120 degrees away, with a sigma_s so narrow that every
// weight exp(-|n_i - n_j|^2 / (2 sigma_s^2)) = exp(-150) would underflow in
// float.
TEST(MeanAndBilateral, AFaceTakesTheNormalItsNeighboursShare)
{
    Vector shared(0.3f, -0.6f, 1.0f);
    shared.normalize();
    Vector across = shared ^ Vector(1, 0, 0);
    across.normalize();
    const Vector away = shared * -0.5f + across * 0.8660254f;
    const struct {
        FilterPaths filter;
        Vector own;
    } cases[] = {
        {{"mean", MeanFilterPlain, MeanFilter, true}, Vector(1, 0, 0)},
        {{"mean, own normal 120 degrees away", MeanFilterPlain, MeanFilter, true}, away},
        {{"bilateral", [](CMeshAdjacent* m) { BilateralFilterPlain(m); }, [](CMeshAdjacent* m) { BilateralFilter(m); }, true},
         Vector(1, 0, 0)},
        {{"bilateral sigma_s 0.1, own normal 120 degrees away", [](CMeshAdjacent* m) { BilateralFilterPlain(m, 0.1f); },
          [](CMeshAdjacent* m) { BilateralFilter(m, 0.1f); }, true},
         away},
    };
    for (const auto& c : cases)
        for (bool fastPath : {false, true}) {
            CMeshAdjacent m;
            FaceWithOwnCorner(m);
            const Vector c0 = (Vector(0, 0, 0) + Vector(2, 0, 0) + Vector(1, 2, 0.5f)) / 3.0f;
            SetNormal(m, 0, c.own);
            for (int f = 1; f < 4; ++f) SetNormal(m, f, shared);
            ASSERT_GT(std::fabs(Along(m, 2, shared, c0)), 0.1f);
            (fastPath ? c.filter.fast : c.filter.plain)(&m);
            EXPECT_NEAR(Along(m, 2, shared, c0), 0.0f, 1e-6f) << c.filter.name << (fastPath ? " fast" : " plain");
        }
}

// In place, in face order: in a roof of two faces, face 0 takes face 1's
// normal and face 1 then takes that same normal back, where a simultaneous
// update would swap the two. The transcription tells the two apart here.
TEST(MeanFilter, LaterFacesSeeTheNewNormals)
{
    for (auto filter : {MeanFilterPlain, MeanFilter}) {
        CMeshAdjacent m;
        Make(m, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0.5f}, {0.5f, -1, 0.2f}}, Faces{{0, 1, 2}, {1, 0, 3}});
        transcription::State inPlace = transcription::From(m), simultaneous = inPlace;
        transcription::Mean(inPlace);
        transcription::Mean(simultaneous, true);
        ASSERT_GT(transcription::PositionGap(m, inPlace), 1e-3);
        filter(&m);
        EXPECT_LT(transcription::PositionGap(m, inPlace), 2e-6);
        EXPECT_GT(transcription::PositionGap(m, simultaneous), 1e-2);
    }
}

// A triangle without edge neighbours is not filtered (its normal, set by
// hand to +x, still steers its corners), nor is a face whose neighbours
// have no area: their sum is zero.
TEST(MeanFilter, LoneFacesAndZeroSumsKeepTheirNormals)
{
    for (auto filter : {MeanFilterPlain, MeanFilter}) {
        CMeshAdjacent lone;
        Make(lone, {{0, 0, 0}, {3, 0, 1}, {0, 3, 2}, {0, 0, 1}, {-1, -2, 0}}, Faces{{0, 1, 2}, {0, 3, 4}});
        SetNormal(lone, 0, Vector(1, 0, 0));
        filter(&lone);
        EXPECT_NEAR(lone.pPoints[1].x, 1.0f, 1e-6f);  // the centroid's x
        EXPECT_NEAR(lone.pPoints[2].x, 1.0f, 1e-6f);

        // Face 0 and three slivers on its sides, each of zero area.
        CMeshAdjacent slivers;
        Make(slivers, {{0, 0, 0}, {2, 0, 0}, {0, 2, 1}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0.5f}},
             Faces{{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}});
        SetNormal(slivers, 0, Vector(0, 0, 1));
        filter(&slivers);
        for (int v = 0; v < 3; ++v) EXPECT_NEAR(slivers.pPoints[v].z, 1.0f / 3.0f, 1e-6f) << v;
    }
}
