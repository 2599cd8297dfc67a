#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>

#include "filters/LaplacianFilter.h"
#include "filters/MedianCandidates.h"
#include "filters/MedianFilter.h"
#include "filters/MedianLevels.h"
#include "mesh/MeshAdjacent.h"
#include "support/InParallel.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/mesh/Reference.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

Vector FaceNormal(const CMesh& m, int i)
{
    return Vector(m.pFaces[i].nx, m.pFaces[i].ny, m.pFaces[i].nz);
}

void SetFaceNormal(CMesh& m, int i, const Vector& n)
{
    m.pFaces[i].nx = n.x;
    m.pFaces[i].ny = n.y;
    m.pFaces[i].nz = n.z;
}

// A unit normal at angle a from +z, turned about the x axis.
Vector Tilted(float a)
{
    return Vector(0.0f, std::sin(a), std::cos(a));
}

bool SamePoints(const CMesh& a, const CMesh& b)
{
    return a.nPoints == b.nPoints && std::memcmp(a.pPoints, b.pPoints, a.nPoints * sizeof(POINT_PLY)) == 0;
}

bool SameFaceNormals(const CMesh& a, const CMesh& b)
{
    for (int i = 0; i < a.nFaces; ++i)
        if (!fixtures::SameBits(a.pFaces[i].nx, b.pFaces[i].nx) || !fixtures::SameBits(a.pFaces[i].ny, b.pFaces[i].ny) ||
            !fixtures::SameBits(a.pFaces[i].nz, b.pFaces[i].nz))
            return false;
    return true;
}

// Centre triangle 0 with an edge neighbour on each side (faces 1-3) and, when
// asked, one more triangle touching only its corner 0 (face 4).
void Star(CMeshAdjacent& m, bool cornerFace)
{
    std::vector<Vector> pts = {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, -1, 0}, {2.5f, 1.5f, 0}, {-0.5f, 1.5f, 0},
                               {-1, -1, 0}, {-1, 0, 0}};
    Faces faces = {{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}};
    if (cornerFace) faces.push_back({0, 7, 6});
    Adopt(m, pts, faces);
    m.BuildAdjacency();
}

} // namespace

// Three edge neighbours (position 1 of 3) and, with a corner face, four
// candidates (position 2 of 4), in every order of their angles.
TEST(MedianFilterNormals, TheMiddleAngleInAnyOrder)
{
    const struct {
        bool cornerFace;
        std::vector<float> angles;
        float pick;
    } cases[] = {
        {false, {0.1f, 0.2f, 0.3f}, 0.2f},
        {false, {0.3f, 0.1f, 0.2f}, 0.2f},
        {false, {0.2f, 0.3f, 0.1f}, 0.2f},
        {true, {0.1f, 0.2f, 0.3f, 0.4f}, 0.3f},
        {true, {0.4f, 0.3f, 0.2f, 0.1f}, 0.3f},
        {true, {0.2f, 0.4f, 0.1f, 0.3f}, 0.3f},
    };
    for (const auto& c : cases) {
        CMeshAdjacent m;
        Star(m, c.cornerFace);
        SetFaceNormal(m, 0, Vector(0, 0, 1));
        for (std::size_t k = 0; k < c.angles.size(); ++k) SetFaceNormal(m, int(k) + 1, Tilted(c.angles[k]));
        MedianFilterNormals(&m, false);
        EXPECT_EQ(FaceNormal(m, 0), Tilted(c.pick)) << c.angles.size() << " candidates, first " << c.angles[0];
    }
}

// The new normal is stored at once: a later face sees it, an earlier one the old.
TEST(MedianFilterNormals, LaterFacesSeeTheFilteredNormal)
{
    CMeshAdjacent m;
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, Faces{{0, 1, 2}, {2, 1, 3}});
    m.BuildAdjacency();
    SetFaceNormal(m, 0, Tilted(0.0f));
    SetFaceNormal(m, 1, Tilted(0.5f));
    MedianFilterNormals(&m, false);
    EXPECT_EQ(FaceNormal(m, 0), Tilted(0.5f));
    EXPECT_EQ(FaceNormal(m, 1), Tilted(0.5f));
}

// An interior triangle of a regular triangulation: 3 edge neighbours and 9
// corner-only faces, so 12 candidates (position 6) plain and 15 (position 7)
// weighted. It is moved to index 0, so it is filtered first and sees every
// normal as set; distinct angles make the expected pick unique.
TEST(MedianFilterNormals, RegularTriangulationTwelveAndFifteenCandidates)
{
    for (bool weighted : {false, true}) {
        shapes::Shape grid = shapes::Grid(6, 6);
        const int interior = 30;  // a triangle of cell (3, 2)
        std::swap_ranges(grid.tri.begin(), grid.tri.begin() + 3, grid.tri.begin() + 3 * interior);
        CMeshAdjacent m;
        Adopt(m, grid);
        m.BuildAdjacency();
        std::vector<int> order(m.nFaces);
        std::iota(order.begin(), order.end(), 1);
        std::shuffle(order.begin(), order.end(), std::mt19937(weighted ? 3 : 4));
        for (int f = 1; f < m.nFaces; ++f) SetFaceNormal(m, f, Tilted(0.01f * order[f]));
        SetFaceNormal(m, 0, Vector(0, 0, 1));

        // Candidates by hand: the edge neighbours (twice when weighted), then
        // the other faces around the three corners.
        std::vector<std::pair<int, int>> cands;  // (angle order, face)
        std::vector<uint32_t> seen = {0};
        for (uint32_t f : m.PolygonAdj(0).lPolygons) {
            seen.push_back(f);
            cands.push_back({order[f], int(f)});
            if (weighted) cands.push_back({order[f], int(f)});
        }
        for (int k = 0; k < 3; ++k)
            for (uint32_t f : m.VertexAdj(int(m.pFaces[0].pVertex[k])).lPolygons)
                if (std::find(seen.begin(), seen.end(), f) == seen.end()) {
                    seen.push_back(f);
                    cands.push_back({order[f], int(f)});
                }
        ASSERT_EQ(cands.size(), weighted ? 15u : 12u);
        std::sort(cands.begin(), cands.end());
        const int pick = cands[weighted ? 7 : 6].second;

        const Vector want = FaceNormal(m, pick);
        MedianFilterNormals(&m, weighted);
        EXPECT_EQ(FaceNormal(m, 0), want) << (weighted ? "weighted" : "plain");
    }
}

TEST(MedianFilterNormals, SharedNormalAndLoneTriangle)
{
    CMeshAdjacent m;
    Star(m, true);
    for (int f = 1; f < 5; ++f) SetFaceNormal(m, f, Tilted(0.25f));
    SetFaceNormal(m, 0, Vector(1, 0, 0));
    MedianFilterNormals(&m, true);
    EXPECT_EQ(FaceNormal(m, 0), Tilted(0.25f));
    // Face 4 shares only a corner with face 0: no edge neighbour, not filtered.
    EXPECT_EQ(FaceNormal(m, 4), Tilted(0.25f));
    SetFaceNormal(m, 4, Vector(0, 1, 0));
    MedianFilterNormals(&m, false);
    EXPECT_EQ(FaceNormal(m, 4), Vector(0, 1, 0));
}

// Rounding can push a dot product of unit normals past 1; the angle is then
// 0, not NaN, and a NaN normal sorts after every number.
TEST(MedianFilterNormals, OutOfRangeDotsAndNaNNormalsAreOrdered)
{
    CMeshAdjacent m;
    Star(m, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetFaceNormal(m, 0, Vector(0, 0, 1));
    SetFaceNormal(m, 1, Vector(0, 0, 1.0000001f));  // dot just above 1
    SetFaceNormal(m, 2, Vector(nan, nan, nan));
    SetFaceNormal(m, 3, Tilted(0.3f));
    MedianFilterNormals(&m, false);
    EXPECT_EQ(FaceNormal(m, 0), Tilted(0.3f));

    CMeshAdjacent::s_THETA a, b, c;
    a.fTheta = 0.5f;
    b.fTheta = nan;
    c.fTheta = 0.5f;
    EXPECT_EQ(CMeshAdjacent::compare(&a, &b), -1);
    EXPECT_EQ(CMeshAdjacent::compare(&b, &a), 1);
    EXPECT_EQ(CMeshAdjacent::compare(&b, &b), 0);
    EXPECT_EQ(CMeshAdjacent::compare(&a, &c), 0);
    c.fTheta = 0.25f;
    EXPECT_EQ(CMeshAdjacent::compare(&a, &c), 1);
    EXPECT_EQ(CMeshAdjacent::compare(&c, &a), -1);
}

TEST(MedianFilter, FlatRegionsStayExactly)
{
    shapes::Shape lifted = shapes::Grid(5, 7);
    for (std::size_t i = 2; i < lifted.xyz.size(); i += 3) lifted.xyz[i] = 0.75f;
    const struct { const char* what; shapes::Shape shape; } cases[] = {
        {"flat grid", shapes::Grid(8, 5)},
        {"grid in z = 0.75", lifted},
    };
    for (const auto& c : cases)
        for (bool weighted : {false, true}) {
            CMeshAdjacent m;
            Adopt(m, c.shape);
            m.BuildAdjacency();
            m.ComputeNormals();
            CMeshAdjacent before(m);
            for (int pass = 0; pass < 3; ++pass) MedianFilter(&m, weighted);
            for (int i = 0; i < m.nPoints; ++i) {
                ASSERT_EQ(m.pPoints[i].x, before.pPoints[i].x) << c.what << " point " << i;
                ASSERT_EQ(m.pPoints[i].y, before.pPoints[i].y) << c.what << " point " << i;
                ASSERT_EQ(m.pPoints[i].z, before.pPoints[i].z) << c.what << " point " << i;
            }
            for (int f = 0; f < m.nFaces; ++f) ASSERT_EQ(FaceNormal(m, f), FaceNormal(before, f)) << c.what;
        }
}

TEST(MedianFilter, LoneTriangleUnusedVertexAndEmptyObject)
{
    CMeshAdjacent m;
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}}, Faces{{0, 1, 2}});
    m.BuildAdjacency();
    m.ComputeNormals();
    CMeshAdjacent before(m);
    MedianFilter(&m, false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(m.pPoints[i].x, before.pPoints[i].x, 1e-6f);
        EXPECT_NEAR(m.pPoints[i].y, before.pPoints[i].y, 1e-6f);
        EXPECT_EQ(m.pPoints[i].z, before.pPoints[i].z);
    }
    EXPECT_EQ(m.pPoints[3].x, 3.0f);

    CMeshAdjacent empty;
    MedianFilter(&empty, true);
    MedianFilterNormals(&empty, true);
    EXPECT_EQ(empty.pPoints, nullptr);

    // Arrays but no adjacency: nothing at all happens, normals included.
    CMeshAdjacent bare;
    Adopt(bare, shapes::Torus(4, 3));
    bare.pFaces[0].nx = 5.0f;
    MedianFilter(&bare, false);
    LaplacianFilter(&bare, 0.5f);
    EXPECT_EQ(bare.pFaces[0].nx, 5.0f);
}

TEST(MedianFilter, VerticesMoveTowardThePlanesOfTheirFaces)
{
    // A roof: two triangles folded along the x axis; the faces take each
    // other's normals in turn, and the final normals are recomputed ones.
    CMeshAdjacent m;
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}}, Faces{{0, 1, 2}, {1, 0, 3}});
    m.BuildAdjacency();
    m.ComputeNormals();
    CMeshAdjacent expect(m);
    reference::Median(expect, reference::Build(expect), false);
    MedianFilter(&m, false);
    EXPECT_TRUE(SamePoints(m, expect));
    EXPECT_TRUE(SameFaceNormals(m, expect));
    CMeshAdjacent recomputed(m);
    for (int i = 0; i < m.nPoints; ++i) recomputed.pPoints[i].nx = recomputed.pPoints[i].ny = recomputed.pPoints[i].nz = 0;
    recomputed.ComputeNormals();
    for (int f = 0; f < m.nFaces; ++f) EXPECT_EQ(FaceNormal(m, f), FaceNormal(recomputed, f));
    EXPECT_NE(m.pPoints[2].z, 0.5f);
}

namespace {

// One pass of the filter against the literal transcription (linked lists,
// a stable sort by acosf angle): positions and normals bit for bit.
// Passes of the filter on copies of start, one copy for each lane width's
// paths, against passes of the transcription on another: the same bits
// after every pass.
void ExpectPassesLikeTranscription(const CMeshAdjacent& start, const reference::Lists& lists, bool weighted,
                                   int passes, const std::string& what)
{
    CMeshAdjacent ref(start);
    const std::vector<bool> widths = fixtures::EightLaneChoices();
    std::vector<std::unique_ptr<CMeshAdjacent>> m;
    for (std::size_t i = 0; i < widths.size(); ++i) m.emplace_back(new CMeshAdjacent(start));
    for (int pass = 0; pass < passes; ++pass) {
        reference::Median(ref, lists, weighted);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const fixtures::EightLanesFor lanes(widths[i]);
            MedianFilter(m[i].get(), weighted);
            const std::string path = what + " pass " + std::to_string(pass) + (widths[i] ? " (eight lanes)" : " (four lanes)");
            ASSERT_TRUE(SamePoints(*m[i], ref)) << path;
            ASSERT_TRUE(SameFaceNormals(*m[i], ref)) << path;
        }
    }
}

} // namespace

namespace {

// A staircase as a height field: flat treads and steep risers, most normals
// exactly equal.
shapes::Shape Staircase(int n, int steps)
{
    shapes::Shape s = shapes::Grid(n, n);
    for (std::size_t i = 0; i < s.xyz.size(); i += 3)
        s.xyz[i + 2] = std::floor(s.xyz[i] * float(steps)) / float(steps);
    return s;
}

// A machined block: the cube with one edge chamfered and one corner cut,
// points beyond the cutting planes moved onto them. Flat faces of a few exact
// normals, sliver and zero-area triangles where the cuts pass.
shapes::Shape MachinedBlock(int n)
{
    shapes::Shape s = shapes::Cube(n);
    for (std::size_t i = 0; i < s.xyz.size(); i += 3) {
        float& x = s.xyz[i];
        float& y = s.xyz[i + 1];
        float& z = s.xyz[i + 2];
        if (x + y > 1.25f) {
            const float d = (x + y - 1.25f) / 2.0f;
            x -= d;
            y -= d;
        }
        if (-x + y + z > 2.0f) {
            const float d = (-x + y + z - 2.0f) / 3.0f;
            x += d;
            y -= d;
            z -= d;
        }
    }
    return s;
}

} // namespace

// Flat-sided meshes, where many candidates share an angle exactly: the picks
// follow the stable-sort rule on every path, pass after pass.
TEST(MedianFilter, ExactTiesPickLikeTheStableSortTranscription)
{
    const struct {
        const char* what;
        shapes::Shape shape;
        int passes;
    } cases[] = {
        {"cube sample", shapes::Cube(24), 2},
        {"staircase", Staircase(24, 6), 3},
        {"machined block", MachinedBlock(10), 3},
    };
    for (const auto& c : cases) {
        CMeshAdjacent start;
        Adopt(start, c.shape);
        start.BuildAdjacency();
        start.Normalisation(1.0f);
        start.ComputeNormals();
        const reference::Lists lists = reference::Build(start);
        for (bool weighted : {false, true})
            ExpectPassesLikeTranscription(start, lists, weighted, c.passes, std::string(c.what) + (weighted ? " weighted" : " plain"));
    }
}

TEST(MedianFilter, SameBitsAsTheTranscription)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> smallJitter(-0.01f, 0.01f);
    auto jitterOf = [&smallJitter](std::mt19937& r) { return smallJitter(r); };
    for (bool weighted : {false, true}) {
        const std::string variant = weighted ? " weighted" : " plain";
        const struct { const char* what; shapes::Shape shape; } cases[] = {
            {"torus", shapes::TorusWithFaces(600)},
            {"cube", shapes::Cube(3)},
            // Neighbours far apart in the file's numbering, valence 3 to 12.
            {"shuffled torus", shapes::Shuffled(shapes::TorusWithFaces(600), 5)},
            {"subdivided torus", shapes::Subdivided(900, 5)},
            // Points appended level by level: moved in the lists' point order.
            {"torus subdivided twice", shapes::Subdivided(10000, 5)},
        };
        for (const auto& c : cases) {
            CMeshAdjacent m;
            Adopt(m, c.shape);
            m.BuildAdjacency();
            m.ComputeNormals();
            std::normal_distribution<float> jitter(0.0f, 0.02f);
            for (int i = 0; i < m.nPoints; ++i) {
                m.pPoints[i].x += jitter(rng);
                m.pPoints[i].y += jitter(rng);
                m.pPoints[i].z += jitter(rng);
            }
            m.ComputeNormals();
            ExpectPassesLikeTranscription(m, reference::Build(m), weighted, 4, c.what + variant);
        }
        // Fans around one vertex: 20 to 250 candidates per face, beyond the
        // small neighbourhoods of a regular mesh; the largest beyond the
        // candidates' budget too, so gathered again every pass.
        for (int spokes : {20, 45, 80, 250}) {
            std::vector<Vector> pts = {{0, 0, 0.3f}};
            Faces faces;
            for (int k = 0; k < spokes; ++k) {
                const float a = 6.2831853f * k / spokes;
                pts.emplace_back(std::cos(a), std::sin(a), 0.2f * std::sin(3.0f * a) + jitterOf(rng));
                faces.push_back({0, uint32_t(1 + k), uint32_t(1 + (k + 1) % spokes)});
            }
            CMeshAdjacent m;
            Adopt(m, pts, faces);
            m.BuildAdjacency();
            m.ComputeNormals();
            AdjacencyLists own;
            BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &own);
            ASSERT_EQ(CandidateListsWithinBudget(m.pFaces, own), spokes < 250) << spokes;
            FreeAdjacency(&own);
            ExpectPassesLikeTranscription(m, reference::Build(m), weighted, 3, "fan " + std::to_string(spokes) + variant);
        }
        // Random polygons with shared corners, duplicates, repeated indices
        // and the zero normals of degenerate faces.
        for (int round = 0; round < 6; ++round) {
            CMeshAdjacent m;
            Adopt(m, fixtures::RandomPoints(rng, 30), fixtures::RandomFaces(rng, 30, 80, round % 2 == 0));
            m.BuildAdjacency();
            m.ComputeNormals();
            ExpectPassesLikeTranscription(m, reference::Build(m), weighted, 3, "random " + std::to_string(round) + variant);
        }
    }
}

// Large enough that the candidate lists are gathered, the median's normal
// stage (on the shuffled torus, level by level) and vertex stage, the
// Laplacian's moves and the normals computed, in several parts:
// the same bits as in one part, which the tests above hold to the
// transcription. Parts run on threads where there are cores.
TEST(Filters, PartsGiveTheBitsOfOnePart)
{
    const struct { const char* what; shapes::Shape shape; bool levels; } cases[] = {
        {"shuffled torus", shapes::Shuffled(shapes::TorusWithFaces(280000), 9), true},
        {"subdivided torus", shapes::Subdivided(280000, 9), false},
    };
    std::mt19937 rng(17);
    std::normal_distribution<float> jitter(0.0f, 0.002f);
    for (const auto& c : cases) {
        CMeshAdjacent start;
        Adopt(start, c.shape);
        start.BuildAdjacency();
        ASSERT_GT(start.nPoints, 2 * (1 << 16)) << c.what;
        for (int i = 0; i < start.nPoints; ++i) {
            start.pPoints[i].x += jitter(rng);
            start.pPoints[i].y += jitter(rng);
            start.pPoints[i].z += jitter(rng);
        }
        start.ComputeNormals();
        // The shuffled torus is filtered level by level after its first pass.
        MedianLevels levels;
        BuildMedianLevels(start.pFaces, static_cast<uint32_t>(start.nFaces), static_cast<uint32_t>(start.nPoints),
                          kMedianFacesPerLevel, &levels);
        EXPECT_EQ(levels.Present(), c.levels) << c.what;
        FreeMedianLevels(&levels);
        const struct { const char* what; void (*pass)(CMeshAdjacent&); } filters[] = {
            {" plain", [](CMeshAdjacent& m) { MedianFilter(&m, false); }},
            {" weighted", [](CMeshAdjacent& m) { MedianFilter(&m, true); }},
            {" normals only", [](CMeshAdjacent& m) { MedianFilterNormals(&m, true); }},
            {" Laplacian", [](CMeshAdjacent& m) { LaplacianFilter(&m, 0.4f); }},
        };
        for (const auto& filter : filters) {
            CMeshAdjacent parts(start), one(start);
            const std::size_t most = MaxParallelParts();
            for (int pass = 0; pass < 3; ++pass) {
                filter.pass(parts);
                MaxParallelParts() = 1;
                filter.pass(one);
                MaxParallelParts() = most;
                const std::string what = std::string(c.what) + filter.what + " pass " + std::to_string(pass);
                ASSERT_TRUE(SamePoints(parts, one)) << what;
                ASSERT_TRUE(SameFaceNormals(parts, one)) << what;
            }
        }
    }
}

TEST(LaplacianFilter, StepFractions)
{
    // One triangle: each corner moves lambda of the way to the midpoint of the
    // other two; lambda 0 keeps every position but still recomputes normals.
    for (float lambda : {0.0f, 0.1f, 1.0f}) {
        CMeshAdjacent m;
        Adopt(m, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {7, 7, 7}}, Faces{{0, 1, 2}});
        m.BuildAdjacency();
        LaplacianFilter(&m, lambda);
        const Vector mid0(1.5f, 1.5f, 0);
        EXPECT_FLOAT_EQ(m.pPoints[0].x, lambda * mid0.x);
        EXPECT_FLOAT_EQ(m.pPoints[0].y, lambda * mid0.y);
        EXPECT_FLOAT_EQ(m.pPoints[1].x, 3.0f + lambda * (0.0f - 3.0f));
        EXPECT_FLOAT_EQ(m.pPoints[1].y, lambda * 1.5f);
        EXPECT_EQ(m.pPoints[3].x, 7.0f);  // used by no face
        EXPECT_EQ(m.pFaces[0].nz, 1.0f);
        EXPECT_EQ(m.pPoints[3].nx, 0.0f);
    }
}

// Bit for bit the transcription on numberings that scatter a point's
// neighbours (shuffled, appended level by level), with points that no face
// uses, and with every field besides the position and normal set: those must
// come through untouched.
TEST(LaplacianFilter, SameBitsOnScatteredNumberingsAndOtherFieldsStay)
{
    std::mt19937 rng(17);
    shapes::Shape withUnused = shapes::Shuffled(shapes::TorusWithFaces(300), 3);
    withUnused.xyz.insert(withUnused.xyz.end(), {5.0f, 5.0f, 5.0f, -5.0f, 5.0f, 5.0f, 0.0f, 0.0f, 9.0f});
    const struct { const char* what; shapes::Shape shape; } cases[] = {
        {"torus", shapes::TorusWithFaces(600)},
        {"shuffled torus", shapes::Shuffled(shapes::TorusWithFaces(600), 5)},
        {"subdivided torus", shapes::Subdivided(2500, 5)},
        {"shuffled with unused points", withUnused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeshAdjacent m;
        Adopt(m, c.shape);
        m.BuildAdjacency();
        m.ComputeNormals();
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < m.nPoints; ++i) {
            POINT_PLY& p = m.pPoints[i];
            p.x += 0.05f * u(rng);
            p.y += 0.05f * u(rng);
            p.z += 0.05f * u(rng);
            p.u = u(rng);
            p.v = -0.0f;
            p.confidence = std::numeric_limits<float>::quiet_NaN();
            p.red = u(rng);
            p.green = u(rng);
            p.blue = u(rng);
        }
        CMeshAdjacent ref(m);
        const reference::Lists lists = reference::Build(ref);
        for (int pass = 0; pass < 3; ++pass) {
            LaplacianFilter(&m, 0.3f);
            reference::Laplacian(ref, lists, 0.3f);
            ASSERT_TRUE(SamePoints(m, ref)) << "pass " << pass;
            ASSERT_TRUE(SameFaceNormals(m, ref)) << "pass " << pass;
        }
    }
}

TEST(LaplacianFilter, SymmetricNeighbourhoodStaysAndUpdateIsSimultaneous)
{
    // The centre of a flat grid patch has six neighbours placed symmetrically.
    CMeshAdjacent m;
    Adopt(m, shapes::Grid(2, 2));
    m.BuildAdjacency();
    CMeshAdjacent before(m);
    LaplacianFilter(&m, 1.0f);
    EXPECT_EQ(m.pPoints[4].x, 0.5f);
    EXPECT_EQ(m.pPoints[4].y, 0.5f);
    // Corner 0 (neighbours 1, 3 and 4 at the start of the pass) goes to their
    // average, whatever vertex 4 did in the same pass.
    EXPECT_FLOAT_EQ(m.pPoints[0].x, (0.5f + 0.0f + 0.5f) / 3.0f);
    EXPECT_FLOAT_EQ(m.pPoints[0].y, (0.0f + 0.5f + 0.5f) / 3.0f);
}

TEST(LaplacianFilter, SameBitsAsTheTranscriptionAndShrinks)
{
    std::mt19937 rng(5);
    CMeshAdjacent m;
    Adopt(m, fixtures::RandomPoints(rng, 40), fixtures::RandomFaces(rng, 40, 120));
    m.BuildAdjacency();
    CMeshAdjacent ref(m);
    const reference::Lists lists = reference::Build(ref);
    for (int pass = 0; pass < 3; ++pass) {
        LaplacianFilter(&m, 0.1f);
        reference::Laplacian(ref, lists, 0.1f);
        ASSERT_TRUE(SamePoints(m, ref));
        ASSERT_TRUE(SameFaceNormals(m, ref));
    }

    CMeshAdjacent torus;
    Adopt(torus, shapes::Torus(24, 8));
    torus.BuildAdjacency();
    auto extent = [](const CMesh& t) {
        float r = 0.0f;
        for (int i = 0; i < t.nPoints; ++i) r = std::max(r, std::hypot(t.pPoints[i].x, t.pPoints[i].y));
        return r;
    };
    const float r0 = extent(torus);
    for (int pass = 0; pass < 20; ++pass) LaplacianFilter(&torus, 0.1f);
    EXPECT_LT(extent(torus), r0);
}
