#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "filters/BilateralFilter.h"
#include "filters/KeptNeighbourFaces.h"
#include "filters/MeanFilter.h"
#include "filters/MedianFilter.h"
#include "filters/NeighbourFaces.h"
#include "support/InParallel.h"
#include "tests/filters/FilterFixtures.h"
#include "tests/filters/Transcriptions.h"

using namespace filterfixtures;
using fixtures::Faces;

// An interior triangle of a regular triangulation: its 3 edge neighbours
// first, then the 9 faces that share only a corner; every face that shares
// a corner, each once, never the face itself.
TEST(NeighbourFaces, RegularTriangulationHasTwelveEdgeNeighboursFirst)
{
    CMeshAdjacent m;
    Make(m, shapes::Grid(6, 6));
    const int f = 30;
    std::vector<uint32_t> plain;
    GatherNeighbourFacesPlain(m, f, &plain);
    ASSERT_EQ(plain.size(), 12u);
    const IndexSpan edges = m.PolygonAdj(f).lPolygons;
    ASSERT_EQ(edges.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(plain[k], edges[k]);
    auto sharesCorner = [&](int g) {
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                if (m.pFaces[f].pVertex[a] == m.pFaces[g].pVertex[b]) return true;
        return false;
    };
    std::vector<uint32_t> expected;
    for (int g = 0; g < m.nFaces; ++g)
        if (g != f && sharesCorner(g)) expected.push_back(uint32_t(g));
    std::vector<uint32_t> sorted = plain;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
}

// The lists gathered for a pass, on one thread and in parts, and face by
// face, are the plain gathering's and the transcription's, on meshes with
// repeated faces, corners named twice, quads, hubs and lone triangles.
TEST(NeighbourFaces, EveryWayGivesTheSameLists)
{
    const struct {
        std::string what;
        std::function<void(CMeshAdjacent&)> make;
        bool overBudget;  // some dozens of neighbours a face and more
    } meshes[] = {
        {"quads and lone triangles", [](CMeshAdjacent& m) { QuadsAndLoneTriangles(m); }, false},
        {"shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(2000), 3)); }, false},
        {"subdivided torus", [](CMeshAdjacent& m) { Make(m, shapes::Subdivided(3000, 3)); }, false},
        {"grid beside a fan of 120", [](CMeshAdjacent& m) { Make(m, Joined(shapes::Grid(30, 30), Fan(120), 3.0f)); }, false},
        {"fan of 300", [](CMeshAdjacent& m) { Make(m, Fan(300)); }, true},
        {"random polygons", [](CMeshAdjacent& m) {
             std::mt19937 rng(3);
             const std::vector<Vector> pts = fixtures::RandomPoints(rng, 25);
             Make(m, pts, fixtures::RandomFaces(rng, 25, 120));
         }, true},
        {"large shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(100000), 4)); }, false},
    };
    for (const auto& mesh : meshes) {
        CMeshAdjacent m;
        mesh.make(m);
        // The transcription's adjacency compares every pair of faces.
        const transcription::State state = m.nFaces <= 5000 ? transcription::From(m) : transcription::State();
        const std::size_t most = MaxParallelParts();
        MaxParallelParts() = 1;
        NeighbourFaces one(m);
        MaxParallelParts() = 8;
        NeighbourFaces parts(m);
        IndexRun run;
        std::vector<uint32_t> plain;
        int leftToCaller = 0;
        for (int f = 0; f < m.nFaces; ++f) {
            plain.clear();
            GatherNeighbourFacesPlain(m, f, &plain);
            const bool filtered = !m.PolygonAdj(f).lPolygons.empty();
            if (m.nFaces <= 5000) {
                ASSERT_EQ(plain, transcription::Neighbourhood(state, f)) << mesh.what << " face " << f;
            }
            run.Clear();
            ASSERT_EQ(AppendNeighbourFaces(m, uint32_t(f), &run), plain.size()) << mesh.what << " face " << f;
            ASSERT_EQ(std::vector<uint32_t>(run.data(), run.data() + run.size()), plain) << mesh.what << " face " << f;
            for (NeighbourFaces* lists : {&one, &parts}) {
                const FaceNeighbours* kept = lists->Await(uint32_t(f));
                if (!kept) {
                    ++leftToCaller;
                    continue;
                }
                ASSERT_EQ(kept->edges, m.PolygonAdj(f).lPolygons.size());
                const std::vector<uint32_t> expected = filtered ? plain : std::vector<uint32_t>();
                ASSERT_EQ(std::vector<uint32_t>(kept->first, kept->first + kept->count), expected) << mesh.what << " face " << f;
            }
        }
        one.Finish();
        parts.Finish();
        MaxParallelParts() = most;
        // Only lists past their budget are left to the caller.
        EXPECT_EQ(leftToCaller > 0, mesh.overBudget) << mesh.what;
    }
}

// The mean filter keeps the lists with the mesh, the bilateral filter reads
// the same ones, and both leave a median plan where the mesh keeps one;
// the passes give the plain bits throughout, and after the faces are
// renumbered and the adjacency rebuilt, fresh lists.
TEST(KeptNeighbourFaces, KeptBesideTheListsAndNeverInPlaceOfTheMedians)
{
    CMeshAdjacent m;
    Make(m, shapes::Shuffled(shapes::TorusWithFaces(3000), 4), 0.01f, 3);
    CMeshAdjacent plain(m);
    std::string why;

    MeanFilter(&m);
    MeanFilterPlain(&plain);
    KeptNeighbourFaces* kept = dynamic_cast<KeptNeighbourFaces*>(m.KeptState());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->Lists(), nullptr);
    for (int f = 0; f < m.nFaces; ++f) {
        const FaceNeighbours* listed = kept->Lists()->IfWritten(static_cast<uint32_t>(f));
        ASSERT_NE(listed, nullptr) << f;
        std::vector<uint32_t> expected;
        GatherNeighbourFacesPlain(m, f, &expected);
        ASSERT_EQ(std::vector<uint32_t>(listed->first, listed->first + listed->count), expected) << f;
        ASSERT_EQ(listed->edges, m.PolygonAdj(f).lPolygons.size()) << f;
    }
    BilateralFilter(&m);
    BilateralFilterPlain(&plain);
    EXPECT_EQ(m.KeptState(), kept);
    ASSERT_TRUE(SameBits(m, plain, &why)) << why;

    MedianFilter(&m, false);
    MedianFilter(&plain, false);
    AdjacencyState* plan = m.KeptState();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(dynamic_cast<KeptNeighbourFaces*>(plan), nullptr);
    MeanFilter(&m);
    BilateralFilter(&m);
    MeanFilterPlain(&plain);
    BilateralFilterPlain(&plain);
    EXPECT_EQ(m.KeptState(), plan);
    ASSERT_TRUE(SameBits(m, plain, &why)) << why;

    // Faces renumbered: lists kept from before would name other faces.
    for (int f = 0; f < m.nFaces / 2; ++f) {
        std::swap(m.pFaces[f], m.pFaces[m.nFaces - 1 - f]);
        std::swap(plain.pFaces[f], plain.pFaces[plain.nFaces - 1 - f]);
    }
    m.BuildAdjacency();
    plain.BuildAdjacency();
    for (int pass = 0; pass < 2; ++pass) {
        MeanFilter(&m);
        MeanFilterPlain(&plain);
        BilateralFilter(&m);
        BilateralFilterPlain(&plain);
        ASSERT_TRUE(SameBits(m, plain, &why)) << "pass " << pass << ": " << why;
    }
    EXPECT_NE(dynamic_cast<KeptNeighbourFaces*>(m.KeptState()), nullptr);
}
