#include "filters/MedianCandidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/MedianFilter.h"
#include "filters/MedianLevels.h"
#include "filters/MedianOrder.h"
#include "mesh/MeshAdjacent.h"
#include "tests/mesh/MeshFixtures.h"

using fixtures::Adopt;
using fixtures::Faces;
using List = std::vector<uint32_t>;

namespace {

// Enough faces between the halves that indices past them need 17 bits.
const int kLone = 70000;

} // namespace

namespace {

// A jittered grid whose faces are split in two halves with `lone` separate
// triangles between them, so that faces near the split have candidates far
// away in the face order. Points of the grid come first.
void SpreadGrid(CMeshAdjacent& m, int n, int lone, std::mt19937& rng)
{
    const shapes::Shape grid = shapes::Grid(n, n);
    CMesh g;
    Adopt(g, grid);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    std::vector<Vector> pts;
    for (int i = 0; i < g.nPoints; ++i)
        pts.emplace_back(g.pPoints[i].x + jitter(rng), g.pPoints[i].y + jitter(rng), g.pPoints[i].z + jitter(rng));
    Faces grid_faces = fixtures::FacesOf(g);
    Faces faces(grid_faces.begin(), grid_faces.begin() + grid_faces.size() / 2);
    for (int k = 0; k < lone; ++k) {
        const uint32_t first = static_cast<uint32_t>(pts.size());
        const float x = 10.0f + static_cast<float>(k % 100), y = static_cast<float>(k / 100);
        pts.emplace_back(x, y, 0.0f);
        pts.emplace_back(x + 0.5f, y, 0.1f);
        pts.emplace_back(x, y + 0.5f, 0.2f);
        faces.push_back({first, first + 1, first + 2});
    }
    faces.insert(faces.end(), grid_faces.begin() + grid_faces.size() / 2, grid_faces.end());
    Adopt(m, pts, faces);
    m.BuildAdjacency();
    m.ComputeNormals();
}

// s with a closed fan of `blades` triangles after its faces, on points of
// its own: a corner whose faces fill many words of a walk's marks.
shapes::Shape WithFan(shapes::Shape s, int blades)
{
    const uint32_t centre = static_cast<uint32_t>(s.xyz.size() / 3);
    s.xyz.insert(s.xyz.end(), {50.0f, 50.0f, 1.0f});
    for (int i = 0; i < blades; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(blades);
        s.xyz.insert(s.xyz.end(), {50.0f + std::cos(a), 50.0f + std::sin(a), 0.0f});
    }
    for (int i = 0; i < blades; ++i) {
        const uint32_t b = static_cast<uint32_t>(blades);
        s.tri.insert(s.tri.end(), {centre, centre + 1 + uint32_t(i), centre + 1 + (uint32_t(i) + 1) % b});
    }
    return s;
}

// The candidates by their definition: the edge neighbours, then the faces
// around the corners in slot order, each corner's faces ascending, each face
// once, never the face itself.
List Walk(const CMeshAdjacent& m, int j)
{
    const IndexSpan edges = m.PolygonAdj(j).lPolygons;
    List out(edges.begin(), edges.end());
    if (out.empty()) return out;
    const FACE_PLY& face = m.pFaces[j];
    for (int k = 0; k < face.nVertex; ++k)
        for (uint32_t f : m.VertexAdj(static_cast<int>(face.pVertex[k])).lPolygons)
            if (f != static_cast<uint32_t>(j) && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    return out;
}

struct Seen {
    bool narrow = false;
    bool wide = false;
    bool ordered = false;  // a mesh whose faces got an order of their own
    bool kept = false;     // a mesh whose numbering was kept
};

void ExpectListsLikeTheWalk(const CMeshAdjacent& m, const std::string& what, Seen* seen)
{
    AdjacencyLists adjacency;
    BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &adjacency);
    CandidateLists lists;
    BuildCandidateLists(m.pFaces, adjacency, &lists);
    ASSERT_TRUE(lists.Present()) << what;
    List got(64 + static_cast<std::size_t>(m.nFaces));
    uint32_t longest = 0;
    for (int j = 0; j < m.nFaces; ++j) {
        const uint32_t f = static_cast<uint32_t>(j);
        const uint32_t n = lists.Unpack(f, got.data());
        ASSERT_EQ(n, lists.Count(f)) << what << " face " << j;
        ASSERT_EQ(List(got.begin(), got.begin() + n), Walk(m, j)) << what << " face " << j;
        if (n) (lists.offset[f] & CandidateLists::kWide ? seen->wide : seen->narrow) = true;
        longest = std::max(longest, n);
    }
    EXPECT_EQ(lists.longest, longest) << what;
    // Read while the parts are still being written, faces ascending, then
    // closed up: the same lists, unit for unit.
    {
        CandidateListsBuild build(m.pFaces, adjacency, true);
        ASSERT_TRUE(build.WithinBudget()) << what;
        build.Start(nullptr);
        for (int j = 0; j < m.nFaces; ++j) {
            const uint32_t f = static_cast<uint32_t>(j);
            const List expected = Walk(m, j);
            const uint32_t n = build.Count(f);
            ASSERT_EQ(n, expected.size()) << what << " face " << j << " while written";
            ASSERT_EQ(build.Unpack(f, got.data()), n) << what << " face " << j << " while written";
            ASSERT_EQ(List(got.begin(), got.begin() + n), expected) << what << " face " << j << " while written";
        }
        CandidateLists closed;
        build.Finish(&closed);
        const uint32_t units = lists.offset[m.nFaces] + CandidateLists::kSlack;
        ASSERT_EQ(closed.offset[m.nFaces] + CandidateLists::kSlack, units) << what;
        EXPECT_EQ(std::memcmp(closed.offset, lists.offset, (m.nFaces + std::size_t(1)) * sizeof(uint32_t)), 0) << what;
        EXPECT_EQ(std::memcmp(closed.unit, lists.unit, units * sizeof(uint16_t)), 0) << what;
        FreeCandidateLists(&closed);
    }
    FreeCandidateLists(&lists);
    FreeCandidateLists(&lists);
    EXPECT_FALSE(lists.Present());

    // With an order: a permutation of the faces, and each face's list the
    // walk's through it.
    MedianOrder order;
    BuildMedianOrder(adjacency, m.pFaces, m.pPoints, &order);
    (order.Present() ? seen->ordered : seen->kept) = true;
    if (!order.Present()) {
        FreeAdjacency(&adjacency);
        return;
    }
    List slots(order.slot, order.slot + m.nFaces);
    std::sort(slots.begin(), slots.end());
    for (int f = 0; f < m.nFaces; ++f) ASSERT_EQ(slots[f], static_cast<uint32_t>(f)) << what << " slots";
    BuildCandidateLists(m.pFaces, adjacency, &lists, order.slot);
    for (int j = 0; j < m.nFaces; ++j) {
        const uint32_t f = static_cast<uint32_t>(j);
        const uint32_t n = lists.Unpack(f, order.slot[f], got.data());
        List expected = Walk(m, j);
        for (uint32_t& c : expected) c = order.slot[c];
        ASSERT_EQ(List(got.begin(), got.begin() + n), expected) << what << " face " << j << " by slot";
    }
    EXPECT_FALSE(lists.bySlot) << what;
    // Gathered in slot order: the same list of each face, stored at its
    // slot, read while the parts are still being written, then closed up.
    List faceAt(m.nFaces);
    FacesInSlotOrder(order, faceAt.data());
    for (int f = 0; f < m.nFaces; ++f) ASSERT_EQ(faceAt[order.slot[f]], static_cast<uint32_t>(f)) << what << " inverse";
    CandidateLists inSlotOrder;
    BuildCandidateLists(m.pFaces, adjacency, &inSlotOrder, order.slot, faceAt.data());
    EXPECT_TRUE(inSlotOrder.bySlot) << what;
    EXPECT_EQ(inSlotOrder.longest, lists.longest) << what;
    {
        CandidateListsBuild build(m.pFaces, adjacency, true, order.slot, faceAt.data());
        ASSERT_TRUE(build.WithinBudget()) << what;
        EXPECT_TRUE(build.InSlotOrder()) << what;
        build.Start(order.slot);
        for (uint32_t s = 0; s < static_cast<uint32_t>(m.nFaces); ++s) {
            const uint32_t f = faceAt[s];
            ASSERT_EQ(inSlotOrder.ListOf(f, s), s) << what;
            const uint32_t n = lists.Unpack(f, s, got.data());
            const List expected(got.begin(), got.begin() + n);
            ASSERT_EQ(build.Count(build.ListOf(f, s)), n) << what << " slot " << s << " while written";
            ASSERT_EQ(build.Unpack(s, s, got.data()), n) << what << " slot " << s << " while written";
            ASSERT_EQ(List(got.begin(), got.begin() + n), expected) << what << " slot " << s << " while written";
            ASSERT_EQ(inSlotOrder.Unpack(s, s, got.data()), n) << what << " slot " << s;
            ASSERT_EQ(List(got.begin(), got.begin() + n), expected) << what << " slot " << s;
        }
        CandidateLists closed;
        build.Finish(&closed);
        const uint32_t units = inSlotOrder.offset[m.nFaces] + CandidateLists::kSlack;
        ASSERT_EQ(closed.offset[m.nFaces] + CandidateLists::kSlack, units) << what;
        EXPECT_EQ(std::memcmp(closed.offset, inSlotOrder.offset, (m.nFaces + std::size_t(1)) * sizeof(uint32_t)), 0) << what;
        EXPECT_EQ(std::memcmp(closed.unit, inSlotOrder.unit, units * sizeof(uint16_t)), 0) << what;
        FreeCandidateLists(&closed);
    }
    // Indexed by face again: unit for unit the lists built by face.
    IndexListsByFace(&inSlotOrder, order.slot);
    EXPECT_FALSE(inSlotOrder.bySlot) << what;
    const uint32_t units = lists.offset[m.nFaces] + CandidateLists::kSlack;
    ASSERT_EQ(inSlotOrder.offset[m.nFaces] + CandidateLists::kSlack, units) << what;
    EXPECT_EQ(std::memcmp(inSlotOrder.offset, lists.offset, (m.nFaces + std::size_t(1)) * sizeof(uint32_t)), 0) << what;
    EXPECT_EQ(std::memcmp(inSlotOrder.unit, lists.unit, units * sizeof(uint16_t)), 0) << what;
    EXPECT_EQ(inSlotOrder.longest, lists.longest) << what;
    FreeCandidateLists(&inSlotOrder);
    FreeCandidateLists(&lists);
    FreeMedianOrder(&order);
    FreeMedianOrder(&order);
    EXPECT_FALSE(order.Present());
    FreeAdjacency(&adjacency);
}

} // namespace

TEST(MedianCandidates, ListsAreTheEdgeNeighboursThenTheCornerWalk)
{
    std::mt19937 rng(3);
    Seen seen;
    {
        CMeshAdjacent m;
        Adopt(m, shapes::TorusWithFaces(600));
        m.BuildAdjacency();
        ExpectListsLikeTheWalk(m, "torus", &seen);
    }
    {
        CMeshAdjacent m;
        Adopt(m, shapes::Shuffled(shapes::TorusWithFaces(2000), 4));
        m.BuildAdjacency();
        ExpectListsLikeTheWalk(m, "shuffled torus", &seen);
    }
    for (int round = 0; round < 6; ++round) {
        // Shared corners, duplicates, quads and pentagons, repeated corners.
        CMeshAdjacent m;
        Adopt(m, fixtures::RandomPoints(rng, 25), fixtures::RandomFaces(rng, 25, 90, round % 2 == 0));
        m.BuildAdjacency();
        ExpectListsLikeTheWalk(m, "random " + std::to_string(round), &seen);
    }
    EXPECT_TRUE(seen.narrow);
    EXPECT_FALSE(seen.wide);
    {
        CMeshAdjacent m;
        SpreadGrid(m, 6, kLone, rng);
        ExpectListsLikeTheWalk(m, "grid split by far-apart faces", &seen);
    }
    EXPECT_TRUE(seen.wide);
    {
        // A corner of many faces: alone, and in the last part of a mesh
        // gathered in parts.
        const struct {
            const char* what;
            shapes::Shape shape;
        } fans[] = {
            {"fan", WithFan(shapes::Grid(3, 3), 90)},
            {"shuffled torus in parts with a fan", WithFan(shapes::Shuffled(shapes::TorusWithFaces(80000), 5), 90)},
        };
        for (const auto& c : fans) {
            CMeshAdjacent m;
            Adopt(m, c.shape);
            m.BuildAdjacency();
            ExpectListsLikeTheWalk(m, c.what, &seen);
        }
    }
    {
        CMeshAdjacent m;
        Adopt(m, {}, Faces{});
        m.BuildAdjacency();
        ExpectListsLikeTheWalk(m, "empty", &seen);
    }
    EXPECT_TRUE(seen.ordered);
    EXPECT_TRUE(seen.kept);
}

// Faces far apart in the face order keep wide lists; the filter must pick
// exactly as it does when the same faces lie close together.
TEST(MedianCandidates, FarApartFacesFilterLikeCloseOnes)
{
    for (bool weighted : {false, true}) {
        std::mt19937 rngA(9), rngB(9);
        CMeshAdjacent close, far;
        SpreadGrid(close, 8, 0, rngA);
        SpreadGrid(far, 8, kLone, rngB);
        const int half = close.nFaces / 2;
        for (int pass = 0; pass < 3; ++pass) {
            MedianFilter(&close, weighted);
            MedianFilter(&far, weighted);
            const std::string what = std::string(weighted ? "weighted" : "plain") + " pass " + std::to_string(pass);
            ASSERT_EQ(std::memcmp(close.pPoints, far.pPoints, close.nPoints * sizeof(POINT_PLY)), 0) << what;
            for (int f = 0; f < close.nFaces; ++f) {
                const FACE_PLY& a = close.pFaces[f];
                const FACE_PLY& b = far.pFaces[f < half ? f : f + kLone];
                ASSERT_TRUE(fixtures::SameBits(a.nx, b.nx) && fixtures::SameBits(a.ny, b.ny) &&
                            fixtures::SameBits(a.nz, b.nz))
                    << what << " face " << f;
            }
        }
    }
}

// Every face's level is one above the highest of the earlier faces that share
// a corner with it (0 without any), found here face against face; each level
// lists its faces ascending (or in the order of given slots), every face
// once. A mesh numbered along its surface chains nearly every face to the
// one before, and gets none.
TEST(MedianLevels, OneAboveTheEarlierFacesAtTheSameCorners)
{
    std::mt19937 rng(5);
    struct Case {
        const char* what;
        shapes::Shape shape;
        Faces polygons;  // instead of the shape's faces where not empty
        uint32_t minPerLevel;
        bool levels;
    };
    const Case cases[] = {
        {"shuffled torus", shapes::Shuffled(shapes::TorusWithFaces(20000), 3), {}, 1, true},
        {"shuffled torus, levels of 256 and more", shapes::Shuffled(shapes::TorusWithFaces(20000), 3), {}, 256, true},
        {"torus", shapes::TorusWithFaces(20000), {}, 64, false},
        {"random polygons, corners named twice", shapes::TorusWithFaces(100), fixtures::RandomFaces(rng, 300, 3000), 1, true},
    };
    // Each in blocks of its own, then in scratch of the caller's (left full
    // of junk) that holds the faces' levels alone, then the corners' too;
    // each level's faces ascending, then in the order of shuffled slots.
    for (const Case& c : cases) {
        for (int run = 0; run < 6; ++run) {
            const int inScratch = run % 3;
            const bool bySlot = run >= 3;
            const std::string what =
                std::string(c.what) + " (scratch " + std::to_string(inScratch) + (bySlot ? ", by slot)" : ")");
            CMeshAdjacent m;
            if (c.polygons.empty())
                Adopt(m, c.shape);
            else
                Adopt(m, fixtures::RandomPoints(rng, 300), c.polygons);
            const std::size_t words = inScratch == 0 ? 0 : std::size_t(m.nFaces) + (inScratch == 2 ? m.nPoints : m.nPoints - 1);
            std::vector<uint32_t> scratch(words + 1, 0xA5A5A5A5u);
            std::vector<uint32_t> faceAt(m.nFaces), slot(m.nFaces);
            for (int f = 0; f < m.nFaces; ++f) faceAt[f] = static_cast<uint32_t>(f);
            std::shuffle(faceAt.begin(), faceAt.end(), rng);
            for (int s = 0; s < m.nFaces; ++s) slot[faceAt[s]] = static_cast<uint32_t>(s);
            MedianLevels levels;
            BuildMedianLevels(m.pFaces, static_cast<uint32_t>(m.nFaces), static_cast<uint32_t>(m.nPoints), c.minPerLevel, &levels,
                              inScratch ? scratch.data() : nullptr, words, bySlot ? faceAt.data() : nullptr);
            ASSERT_EQ(scratch[words], 0xA5A5A5A5u) << what << ": past the scratch";
            ASSERT_EQ(levels.Present(), c.levels) << what;
            if (!levels.Present()) continue;
            std::vector<uint32_t> level(m.nFaces, UINT32_MAX);
            ASSERT_EQ(levels.start[0], 0u) << what;
            ASSERT_EQ(levels.start[levels.nLevels], static_cast<uint32_t>(m.nFaces)) << what;
            EXPECT_GE(m.nFaces / levels.nLevels, c.minPerLevel) << what;
            for (uint32_t l = 0; l < levels.nLevels; ++l)
                for (uint32_t e = levels.start[l]; e < levels.start[l + 1]; ++e) {
                    const uint32_t f = levels.face[e];
                    ASSERT_EQ(level[f], UINT32_MAX) << what << ": face " << f << " twice";
                    level[f] = l;
                    if (e > levels.start[l]) {
                        const uint32_t before = levels.face[e - 1];
                        ASSERT_LT(bySlot ? slot[before] : before, bySlot ? slot[f] : f) << what << " level " << l;
                    }
                }
            std::vector<std::vector<uint32_t>> facesAt(m.nPoints);
            for (int f = 0; f < m.nFaces; ++f) {
                const FACE_PLY& face = m.pFaces[f];
                uint32_t expected = 0;
                for (int k = 0; k < face.nVertex; ++k)
                    for (uint32_t g : facesAt[face.pVertex[k]]) expected = std::max(expected, level[g] + 1);
                ASSERT_EQ(level[f], expected) << what << ": face " << f;
                for (int k = 0; k < face.nVertex; ++k) facesAt[face.pVertex[k]].push_back(static_cast<uint32_t>(f));
            }
            // Made ascending (scratch of junk): the same levels, each face
            // where it was.
            std::vector<uint32_t> junk(m.nFaces + std::size_t(1), 0xA5A5A5A5u);
            MedianLevelsInIndexOrder(&levels, static_cast<uint32_t>(m.nFaces), junk.data());
            ASSERT_EQ(junk[m.nFaces], 0xA5A5A5A5u) << what << ": past the scratch";
            for (uint32_t l = 0; l < levels.nLevels; ++l)
                for (uint32_t e = levels.start[l]; e < levels.start[l + 1]; ++e) {
                    ASSERT_EQ(level[levels.face[e]], l) << what << " ascending, level " << l;
                    if (e > levels.start[l]) {
                        ASSERT_LT(levels.face[e - 1], levels.face[e]) << what << " ascending, level " << l;
                    }
                }
            FreeMedianLevels(&levels);
            FreeMedianLevels(&levels);
            EXPECT_FALSE(levels.Present()) << what;
        }
    }
}
