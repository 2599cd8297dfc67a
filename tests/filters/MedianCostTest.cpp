// The cost of a median pass, known before it runs, and the stop of a long one.
#include "filters/MedianCost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filters/MedianFilter.h"
#include "support/MemoryBudget.h"
#include "../mesh/MeshFixtures.h"

namespace {

using fixtures::Adopt;
using fixtures::Faces;

// A closed fan of n triangles around point 0, a cone over a ring of n
// points, with a bump so that the median has work to do.
void Fan(CMeshAdjacent* m, int n)
{
    std::vector<Vector> points = {Vector(0.0f, 0.0f, 0.3f)};
    Faces faces;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        points.push_back(Vector(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                                k % 7 == 0 ? 0.05f : 0.0f));
        faces.push_back({0, static_cast<uint32_t>(k + 1), static_cast<uint32_t>((k + 1) % n + 1)});
    }
    Adopt(*m, points, faces);
    m->BuildAdjacency();
    m->ComputeNormals();
}

// The work is every entry of the faces' corner lists: a fan of n faces
// walks n + 2 + 2 a face (the centre's n, each ring point's 2); the largest
// list holds every other face.
TEST(MedianPassCost, FromTheCountsOfAFan)
{
    for (int n : {8, 300, 5000}) {
        SCOPED_TRACE(n);
        CMeshAdjacent fan;
        Fan(&fan, n);
        const MedianPassCost cost = EstimateMedianPass(fan);
        EXPECT_EQ(cost.faces, uint64_t(n));
        EXPECT_EQ(cost.work, uint64_t(n) * (n + 4));
        EXPECT_EQ(cost.largest, uint32_t(n - 1));
        // A fan of 200 faces or more passes the kept lists' budget.
        EXPECT_EQ(cost.gathered, n >= 300);
        EXPECT_DOUBLE_EQ(cost.seconds, double(cost.work) * (cost.gathered ? kGatheredNanosecondsPerEntry
                                                                             : kKeptNanosecondsPerEntry) * 1e-9);
    }
    CMeshAdjacent none;
    EXPECT_EQ(EstimateMedianPass(none).work, 0u);
}

// One line, only for a long pass, with the largest list and the time.
TEST(MedianPassCost, WarningOnlyForLongPasses)
{
    MedianPassCost cost;
    cost.faces = 1000000;
    cost.work = 1000004000000ull;
    cost.largest = 999999;
    cost.gathered = true;
    cost.seconds = kLongMedianPassSeconds;
    EXPECT_EQ(LongMedianPassWarning(cost), "");
    const struct {
        double seconds;
        const char* time;
    } cases[] = {{6.0, "estimated 6 s a pass"}, {6000.0, "estimated 100 min a pass"}, {36000.0, "estimated 10.0 h a pass"},
                 {864000.0, "estimated 10 days a pass"}};
    for (const auto& c : cases) {
        cost.seconds = c.seconds;
        const std::string line = LongMedianPassWarning(cost);
        EXPECT_EQ(line, std::string("a median pass over 1000000 faces walks 1.0e+12 candidate entries, up to 999999 "
                                    "candidates a face (face 0): ") + c.time);
    }
}

std::vector<float> Normals(const CMesh& m)
{
    std::vector<float> out;
    for (int f = 0; f < m.nFaces; ++f) out.insert(out.end(), {m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz});
    for (int i = 0; i < m.nPoints; ++i) out.insert(out.end(), {m.pPoints[i].x, m.pPoints[i].y, m.pPoints[i].z});
    return out;
}

struct StopCleared {
    ~StopCleared() { MedianStopRequest() = false; }
};

// With the request set, a gathered pass gives up and the mesh is as it was,
// bit for bit; cleared, the same pass runs and changes it.
TEST(MedianStop, AGatheredPassGivesUpWithTheMeshAsItWas)
{
    StopCleared clear;
    for (bool weighted : {false, true}) {
        CMeshAdjacent fan;
        Fan(&fan, 9000);
        ASSERT_EQ(ChooseMedianPath(&fan), MedianPath::Gather);
        const std::vector<float> before = Normals(fan);
        MedianStopRequest() = true;
        MedianFilter(&fan, weighted);
        EXPECT_TRUE(MedianPassAbandoned());
        EXPECT_EQ(Normals(fan), before);
        MedianStopRequest() = false;
        MedianFilter(&fan, weighted);
        EXPECT_FALSE(MedianPassAbandoned());
        EXPECT_NE(Normals(fan), before);
    }
}

// Set from another thread while the pass runs: it stops within a few
// thousand faces, its work undone. The fan is large enough that its pass
// lasts far longer than the wait before the request.
TEST(MedianStop, ARequestFromAnotherThreadEndsThePassInProgress)
{
    StopCleared clear;
    CMeshAdjacent fan;
    Fan(&fan, 60000);
    const std::vector<float> before = Normals(fan);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MedianStopRequest() = true;
    });
    const auto start = std::chrono::steady_clock::now();
    MedianFilter(&fan, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    ASSERT_TRUE(MedianPassAbandoned()) << "the pass ended first, after " << seconds << " s";
    EXPECT_EQ(Normals(fan), before);
}

struct BudgetRestorer {
    ~BudgetRestorer() { SetMemoryBudget(0); }
};

// Kept lists that would pass the memory budget are not kept: a regular mesh
// is then filtered on gathered candidates, to the same bits.
TEST(MedianPassCost, KeptListsStayWithinTheMemoryBudget)
{
    BudgetRestorer restore;
    CMeshAdjacent kept, gathered;
    for (CMeshAdjacent* m : {&kept, &gathered}) {
        Adopt(*m, shapes::Torus(40, 20));
        m->BuildAdjacency();
        m->ComputeNormals();
    }
    EXPECT_FALSE(EstimateMedianPass(kept).gathered);
    EXPECT_NE(ChooseMedianPath(&kept), MedianPath::Gather);
    for (int pass = 0; pass < 2; ++pass) MedianFilter(&kept, false);
    // 1600 faces of 13 candidates need some 40 KiB of lists.
    SetMemoryBudget(16 << 10);
    EXPECT_TRUE(EstimateMedianPass(gathered).gathered);
    EXPECT_EQ(ChooseMedianPath(&gathered), MedianPath::Gather);
    for (int pass = 0; pass < 2; ++pass) MedianFilter(&gathered, false);
    EXPECT_EQ(Normals(gathered), Normals(kept));
}

} // namespace
