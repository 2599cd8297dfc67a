// The median's paths (filters/MedianPlan.h): each one forced on meshes on
// both sides of the choice's boundaries, against the plain filter and the
// transcription in tests/mesh/Reference.h, and the choice itself where it
// switches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/MedianCandidates.h"
#include "filters/MedianFilter.h"
#include "filters/MedianFilterPlain.h"
#include "filters/MedianPlan.h"
#include "mesh/MeshAdjacent.h"
#include "support/InParallel.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/Reference.h"
#include "tests/support/Shapes.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

bool SameMesh(const CMesh& a, const CMesh& b)
{
    if (a.nPoints != b.nPoints || a.nFaces != b.nFaces) return false;
    if (std::memcmp(a.pPoints, b.pPoints, a.nPoints * sizeof(POINT_PLY)) != 0) return false;
    for (int i = 0; i < a.nFaces; ++i)
        if (!fixtures::SameBits(a.pFaces[i].nx, b.pFaces[i].nx) || !fixtures::SameBits(a.pFaces[i].ny, b.pFaces[i].ny) ||
            !fixtures::SameBits(a.pFaces[i].nz, b.pFaces[i].nz))
            return false;
    return true;
}

// A fan of `spokes` triangles around one raised vertex, its rim jittered:
// every face has every other as a candidate.
CMeshAdjacent* Fan(int spokes, std::mt19937& rng)
{
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    std::vector<Vector> pts = {{0, 0, 0.3f}};
    Faces faces;
    for (int k = 0; k < spokes; ++k) {
        const float a = 6.2831853f * k / spokes;
        pts.emplace_back(std::cos(a), std::sin(a), 0.2f * std::sin(3.0f * a) + jitter(rng));
        faces.push_back({0, uint32_t(1 + k), uint32_t(1 + (k + 1) % spokes)});
    }
    CMeshAdjacent* m = new CMeshAdjacent;
    Adopt(*m, pts, faces);
    m->BuildAdjacency();
    m->ComputeNormals();
    return m;
}

// The shape with its points jittered, normals computed, adjacency built.
CMeshAdjacent* Noisy(const shapes::Shape& shape, std::mt19937& rng, float sigma)
{
    CMeshAdjacent* m = new CMeshAdjacent;
    Adopt(*m, shape);
    m->BuildAdjacency();
    std::normal_distribution<float> jitter(0.0f, sigma);
    for (int i = 0; i < m->nPoints; ++i) {
        m->pPoints[i].x += jitter(rng);
        m->pPoints[i].y += jitter(rng);
        m->pPoints[i].z += jitter(rng);
    }
    m->ComputeNormals();
    return m;
}

struct MeshCase {
    std::string what;
    std::unique_ptr<CMeshAdjacent> mesh;
    // What the plan chooses on its own: in the first pass, then after.
    MedianPath first, later;
};

// Meshes on both sides of the boundaries the choice draws without threads:
// the lists' budget, 64 units a face and 2^16 more, against a bound of two
// units for every entry of a face's corner lists (a fan of n triangles
// needs n (2 n + 8) units: 195 fit, 196 do not), and whether the working
// order pays, where more than half the edge neighbours lie over 256 faces
// apart in the file (a numbering along the surface keeps them close; a
// shuffled one scatters them once there are about 900 faces or more).
std::vector<MeshCase> Cases()
{
    std::mt19937 rng(23);
    std::vector<MeshCase> cases;
    auto add = [&](const std::string& what, CMeshAdjacent* m, MedianPath first, MedianPath later) {
        cases.push_back({what, std::unique_ptr<CMeshAdjacent>(m), first, later});
    };
    add("torus in surface order", Noisy(shapes::TorusWithFaces(2000), rng, 0.01f), MedianPath::BuildInRecords,
        MedianPath::Kept);
    add("shuffled torus", Noisy(shapes::Shuffled(shapes::TorusWithFaces(2000), 3), rng, 0.01f),
        MedianPath::BuildInSlotOrder, MedianPath::BySlot);
    add("subdivided torus", Noisy(shapes::Subdivided(3000, 5), rng, 0.01f), MedianPath::BuildInRecords,
        MedianPath::Kept);
    add("shuffled cube of 768 faces", Noisy(shapes::Shuffled(shapes::Cube(8), 4), rng, 0.005f),
        MedianPath::BuildInRecords, MedianPath::Kept);
    add("shuffled cube of 1200 faces", Noisy(shapes::Shuffled(shapes::Cube(10), 4), rng, 0.005f),
        MedianPath::BuildInSlotOrder, MedianPath::BySlot);
    add("fan of 195", Fan(195, rng), MedianPath::BuildInRecords, MedianPath::Kept);
    add("fan of 196", Fan(196, rng), MedianPath::Gather, MedianPath::Gather);
    return cases;
}

} // namespace

TEST(MedianPlan, TheChoiceFollowsTheBudgetAndTheNumbering)
{
    for (const MeshCase& c : Cases()) {
        CMeshAdjacent m(*c.mesh);
        AdjacencyLists own;
        BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &own);
        const bool within = CandidateListsWithinBudget(m.pFaces, own);
        FreeAdjacency(&own);
        EXPECT_EQ(within, c.first != MedianPath::Gather) << c.what;
        for (int pass = 0; pass < 3; ++pass) {
            MedianFilter(&m, pass % 2 == 1);
            EXPECT_STREQ(MedianPathName(MedianPlan::Of(&m).LastPath()), MedianPathName(pass == 0 ? c.first : c.later))
                << c.what << " pass " << pass;
        }
        // The plan goes with the adjacency: rebuilt, the lists start again.
        m.BuildAdjacency();
        EXPECT_EQ(m.KeptState(), nullptr) << c.what;
        MedianFilter(&m, false);
        EXPECT_STREQ(MedianPathName(MedianPlan::Of(&m).LastPath()), MedianPathName(c.first)) << c.what;
    }
}

// Every path, forced for three passes, weighted and not, on every lane width:
// the bits of the plain filter and of the transcription after every pass.
// The plan builds what a forced path needs, whatever it kept before.
TEST(MedianPlan, EveryForcedPathGivesThePlainBits)
{
    for (const MeshCase& c : Cases()) {
        const reference::Lists lists = reference::Build(*c.mesh);
        for (bool weighted : {false, true}) {
            CMeshAdjacent plain(*c.mesh), ref(*c.mesh);
            const std::vector<bool> widths = fixtures::EightLaneChoices();
            // One mesh per path and lane width, kept from pass to pass with its plan.
            std::vector<std::unique_ptr<CMeshAdjacent>> forced;
            for (std::size_t k = 0; k < widths.size() * (sizeof kMedianPaths / sizeof kMedianPaths[0]); ++k)
                forced.emplace_back(new CMeshAdjacent(*c.mesh));
            for (int pass = 0; pass < 3; ++pass) {
                MedianFilterPlain(&plain, weighted);
                reference::Median(ref, lists, weighted);
                const std::string what = c.what + (weighted ? " weighted" : "") + " pass " + std::to_string(pass);
                ASSERT_TRUE(SameMesh(plain, ref)) << what << ": plain against the transcription";
                for (std::size_t k = 0; k < forced.size(); ++k) {
                    const MedianPath path = kMedianPaths[k / widths.size()];
                    const bool eight = widths[k % widths.size()];
                    const fixtures::EightLanesFor width(eight);
                    MedianFilter(forced[k].get(), weighted, path);
                    EXPECT_EQ(MedianPlan::Of(forced[k].get()).LastPath(), path);
                    ASSERT_TRUE(SameMesh(*forced[k], plain))
                        << what << ", " << MedianPathName(path) << (eight ? " (eight lanes)" : " (four lanes)");
                }
            }
        }
    }
}

// One mesh whose passes go from path to path, so that each pass finds what
// another path kept (lists with slots or without, indexed by face or by
// slot, a build prepared and then not taken or taken by another path, levels
// of any size, ascending or in slot order), and the normal stage alone on
// every path.
TEST(MedianPlan, PathsInTurnAndTheNormalStageAlone)
{
    const MedianPath turns[] = {MedianPath::BySlot,        MedianPath::Kept,         MedianPath::ByLevel,
                                MedianPath::BuildInRecords, MedianPath::BySlot,       MedianPath::BuildBySlot,
                                MedianPath::Kept,          MedianPath::Gather,       MedianPath::ByLevel,
                                MedianPath::BuildByLevel,  MedianPath::BySlot,       MedianPath::BuildInSlotOrder,
                                MedianPath::ByLevel,       MedianPath::BuildBySlot,  MedianPath::BuildInSlotOrder,
                                MedianPath::Kept,          MedianPath::BuildByLevel, MedianPath::ByLevel};
    for (const MeshCase& c : Cases()) {
        CMeshAdjacent m(*c.mesh), plain(*c.mesh);
        for (std::size_t t = 0; t < sizeof turns / sizeof turns[0]; ++t) {
            const bool weighted = t % 2 == 0;
            // A build prepared, then not taken, or taken by a path of
            // another kind.
            if (t == 3 || t == 9 || t == 13 || t == 14) ChooseMedianPath(&m);
            MedianFilter(&m, weighted, turns[t]);
            MedianFilterPlain(&plain, weighted);
            ASSERT_TRUE(SameMesh(m, plain)) << c.what << " turn " << t << ", " << MedianPathName(turns[t]);
        }
        for (MedianPath path : kMedianPaths) {
            CMeshAdjacent normals(*c.mesh), expected(*c.mesh);
            for (bool weighted : {true, false}) {
                MedianFilterNormals(&normals, weighted, path);
                MedianFilterNormalsPlain(&expected, weighted);
                ASSERT_TRUE(SameMesh(normals, expected)) << c.what << " normals only, " << MedianPathName(path);
            }
        }
    }
}

// Where the levels start to pay: two parts of 2^16 faces at least, with
// levels of 2^13 faces on average, in the first pass as in later ones. A
// file in random order falls into a few dozen levels: 280000 faces give
// levels enough, a grid of 2^17 faces (two parts exactly) too few; one part
// never takes them.
TEST(MedianPlan, LevelsFromTwoPartsOfRandomlyNumberedFaces)
{
    const std::size_t most = MaxParallelParts();
    MaxParallelParts() = 2;
    const bool threads = ParallelParts(std::size_t(1) << 17, std::size_t(1) << 16) == 2;
    MaxParallelParts() = most;
    std::mt19937 rng(31);
    const struct {
        const char* what;
        shapes::Shape shape;
        std::size_t parts;
        MedianPath first, later;
    } cases[] = {
        {"shuffled torus of 280000 faces", shapes::Shuffled(shapes::TorusWithFaces(280000), 9), 2,
         threads ? MedianPath::BuildByLevel : MedianPath::BuildInSlotOrder, threads ? MedianPath::ByLevel : MedianPath::BySlot},
        {"the same in one part", shapes::Shuffled(shapes::TorusWithFaces(280000), 9), 1, MedianPath::BuildInSlotOrder,
         MedianPath::BySlot},
        {"shuffled grid of 2^17 faces", shapes::Shuffled(shapes::Grid(256, 256), 7), 2, MedianPath::BuildInSlotOrder,
         MedianPath::BySlot},
        {"the same in one part", shapes::Shuffled(shapes::Grid(256, 256), 7), 1, MedianPath::BuildInSlotOrder,
         MedianPath::BySlot},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CMeshAdjacent> start(Noisy(c.shape, rng, 0.0005f));
        CMeshAdjacent m(*start), plain(*start);
        MaxParallelParts() = c.parts;
        for (int pass = 0; pass < 2; ++pass) {
            MedianFilter(&m, pass == 1);
            MedianFilterPlain(&plain, pass == 1);
            ASSERT_TRUE(SameMesh(m, plain)) << c.what << " pass " << pass;
            EXPECT_STREQ(MedianPathName(MedianPlan::Of(&m).LastPath()), MedianPathName(pass == 0 ? c.first : c.later))
                << c.what << " pass " << pass;
        }
        MaxParallelParts() = most;
    }
}
