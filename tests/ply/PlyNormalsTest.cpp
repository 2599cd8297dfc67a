// Normals, the coherence check and the orientation repair on records built
// in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ply/PlyInternal.h"
#include "tests/support/Shapes.h"

namespace {

// Points and faces owned together; faces are given as corner lists.
struct Mesh {
    std::vector<POINT_PLY> points;
    std::vector<FACE_PLY> faces;

    Mesh(const std::vector<std::vector<float>>& xyz, const std::vector<std::vector<uint32_t>>& corners)
    {
        for (const auto& p : xyz) {
            // Value initialisation sets the normals to zero. Tests that fill in a single component
            // count on the others being 0.
            POINT_PLY q{};
            q.x = p[0];
            q.y = p[1];
            q.z = p[2];
            points.push_back(q);
        }
        for (const auto& c : corners) Add(c);
    }
    explicit Mesh(const shapes::Shape& s)
    {
        for (int i = 0; i < s.Points(); ++i) {
            POINT_PLY q{};
            q.x = s.xyz[3 * i];
            q.y = s.xyz[3 * i + 1];
            q.z = s.xyz[3 * i + 2];
            points.push_back(q);
        }
        for (int i = 0; i < s.Faces(); ++i) Add({s.tri[3 * i], s.tri[3 * i + 1], s.tri[3 * i + 2]});
    }
    // The destructor frees the corner lists, so a copied Mesh would free each of them twice.
    Mesh(const Mesh&) = delete;
    ~Mesh()
    {
        for (FACE_PLY& f : faces) std::free(f.pVertex);
    }
    // Indices are stored unchecked, which lets tests build faces that point past the points. The
    // corner count goes into 8 bits, so lists must stay at 255 corners or fewer: 256 would be
    // stored as 0.
    void Add(const std::vector<uint32_t>& c)
    {
        FACE_PLY f{};
        f.nVertex = static_cast<uint8_t>(c.size());
        // The extra byte keeps the request above zero for an empty list, where malloc could
        // otherwise return null.
        f.pVertex = static_cast<uint32_t*>(std::malloc(c.size() * sizeof(uint32_t) + 1));
        std::copy(c.begin(), c.end(), f.pVertex);
        faces.push_back(f);
    }
    int NP() const { return static_cast<int>(points.size()); }
    int NF() const { return static_cast<int>(faces.size()); }
    std::vector<uint32_t> Corners(int i) const
    {
        return std::vector<uint32_t>(faces[i].pVertex, faces[i].pVertex + faces[i].nVertex);
    }
};

// These are type codes by slot, with 4 for float. The last entry decides for PLY_ProcessNormals:
// nonzero means the point normals came with the file and stay, zero means they are computed from
// the faces.
const uint8_t kNoNormals[5] = {4, 0, 0, 0, 0};
const uint8_t kFileNormals[5] = {4, 0, 0, 0, 4};

// The check also tests the point normals, so PLY_ProcessNormals has to run first wherever the
// flags or the whole report are compared.
uint8_t Check(const Mesh& m, std::string* out)
{
    testing::internal::CaptureStdout();
    const uint8_t flags = PLY_CoherenceCheck(m.NP(), m.points.data(), m.NF(), m.faces.data());
    *out = testing::internal::GetCapturedStdout();
    return flags;
}

std::string Report(int unconnected, int unshared, int inverted, bool good)
{
    return "Coherence check:\n\tUnconnected points: " + std::to_string(unconnected) +
           " (vertex belonging to no face)\n\tUnshared edges    : " + std::to_string(unshared) +
           " (imply holes)\n\tInverted facets   : " + std::to_string(inverted) +
           " (imply wrong facets orientations)\n\tNormal tests      : " +
           (good ? "Success (Good=1, Bad=0)\n" : "Failed (Good=0, Bad=1)\n");
}

TEST(PlyNormals, FaceNormalFromTheFirstThreeCorners)
{
    // Face 0 spans (2,0,0) and (2,3,0) from corner 0; their cross product (0,0,6) normalises to
    // (0,0,1). Corner 3 lies at z = 5, off that plane, so using it would tilt the normal. Faces 1
    // and 2 repeat a corner and give a zero cross product.
    Mesh m({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 5}, {1, 1, 1}}, {{0, 1, 2, 3}, {0, 0, 1}, {4, 4, 4}});
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
    EXPECT_EQ(m.faces[0].nx, 0.0f);
    EXPECT_EQ(m.faces[0].ny, 0.0f);
    EXPECT_EQ(m.faces[0].nz, 1.0f) << "corner 3 does not enter";
    for (int f = 1; f < 3; ++f) {
        EXPECT_EQ(m.faces[f].nx, 0.0f) << "degenerate faces keep a zero normal";
        EXPECT_EQ(m.faces[f].nz, 0.0f);
    }
    // Point 0 is listed twice by face 1, whose normal is zero: its normal is
    // face 0's. Point 4 belongs only to the degenerate face.
    EXPECT_EQ(m.points[0].nz, 1.0f);
    // Comparing with 0 also rules out a division by the zero length of the sum, since NaN equals
    // nothing.
    EXPECT_EQ(m.points[4].nx, 0.0f);
    EXPECT_EQ(m.points[4].nz, 0.0f);
}

TEST(PlyNormals, VertexNormalIsTheNormalisedUnweightedSum)
{
    // A fold: one face in z = 0 (normal +z), one in x = 0 (normal +x).
    Mesh m({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}});
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
    EXPECT_EQ(m.faces[0].nz, 1.0f);
    EXPECT_EQ(m.faces[1].nx, 1.0f);
    // Points 0 and 1 lie on the fold and sum both normals to (1,0,1), of length sqrt(2). Points 2
    // and 3 belong to one face each and take its normal unchanged.
    const float h = 1.0f / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(m.points[0].nx, h);
    EXPECT_FLOAT_EQ(m.points[0].nz, h);
    EXPECT_EQ(m.points[2].nz, 1.0f);
    EXPECT_EQ(m.points[3].nx, 1.0f);
}

TEST(PlyNormals, FileNormalsStayAsRead)
{
    Mesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // A length of 7 would not survive either a recomputation or a normalisation, so finding it
    // again proves the point was left alone.
    m.points[1].nx = 7.0f;
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kFileNormals);
    EXPECT_EQ(m.points[1].nx, 7.0f);
    EXPECT_EQ(m.faces[0].nz, 1.0f);
}

TEST(PlyCoherence, Cases)
{
    // The expected flags add up from bits: 0x02 for unconnected points, 0x04 for unshared edges,
    // 0x08 for inverted facets, 0x10 for a failed normal test, and 0x40 along with any of these.
    // The unused point row has the first two, hence 0x46.
    const struct {
        const char* name;
        std::vector<std::vector<float>> xyz;
        std::vector<std::vector<uint32_t>> faces;
        int unconnected, unshared, inverted;
        uint8_t flags;
    } rows[] = {
        {"single triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 0, 3, 0, 0x44},
        {"opposite directions", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, 0, 4, 0, 0x44},
        {"same direction", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 3, 2}}, 0, 4, 1, 0x4C},
        {"unused point", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}, 1, 3, 0, 0x46},
        {"edge of three faces", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
         {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}}, 0, 7, -1, 0x44},  // either pair may form
    };
    for (const auto& r : rows) {
        Mesh m(r.xyz, r.faces);
        PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
        // The table leaves the normal test open. Its outcome is asked for here and then decides
        // the last report line and whether 0x50 joins the flags.
        const bool good = PLY_NormalCheck(m.NP(), m.points.data()) == 1;
        std::string out;
        const uint8_t flags = Check(m, &out);
        // A negative count marks the edge 0-1 shared by three faces, which run it once forwards
        // and twice backwards. Pairing opposite runs gives 0 inverted facets, pairing the two
        // backward ones gives 1. Either way one of the nine records' pairs is used up and 7 stay
        // unshared.
        if (r.inverted < 0) {
            const bool paired = out == Report(r.unconnected, r.unshared, 0, good);
            EXPECT_TRUE(paired || out == Report(r.unconnected, r.unshared, 1, good)) << r.name << out;
            EXPECT_EQ(flags, r.flags | (paired ? 0 : 0x48) | (good ? 0 : 0x50)) << r.name;
            continue;
        }
        EXPECT_EQ(out, Report(r.unconnected, r.unshared, r.inverted, good)) << r.name;
        EXPECT_EQ(flags, r.flags | (good ? 0 : 0x50)) << r.name;
    }
}

TEST(PlyCoherence, ClosedOutwardMeshIsCoherent)
{
    Mesh m(shapes::Torus(12, 8));
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
    std::string out;
    EXPECT_EQ(Check(m, &out), 0);
    EXPECT_EQ(out, Report(0, 0, 0, true));
}

// Index 3 with three points is the first value out of range. Only the heading is printed, and
// RunStages in PlyFacePassTest.cpp compares the flags with exactly 0x81 to decide whether the
// indices still need checking.
TEST(PlyCoherence, IndexNotBelowThePointCountStopsAtOnce)
{
    Mesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    std::string out;
    EXPECT_EQ(Check(m, &out), 0x81);
    EXPECT_EQ(out, "Coherence check:\n");
}

// The reference pairing: qsort with PLY_EdgeSort, then the scan over pairs.
void ReferencePairing(const Mesh& m, int* unshared, int* inverted)
{
    std::vector<uint32_t> rec;
    for (const FACE_PLY& f : m.faces) {
        for (int k = 0; k < f.nVertex; ++k) {
            // The modulo closes the polygon from the last corner to the first. Each record holds
            // the smaller index, the larger one and the direction, so both runs of an edge get the
            // same key: 2 to 0 is stored as (0, 2, -1).
            uint32_t a = f.pVertex[k], b = f.pVertex[(k + 1) % f.nVertex];
            uint32_t sign = 1;
            if (a > b) {
                std::swap(a, b);
                sign = static_cast<uint32_t>(-1);
            }
            rec.insert(rec.end(), {a, b, sign});
        }
    }
    const size_t n = rec.size() / 3;
    std::qsort(rec.data(), n, 3 * sizeof(uint32_t), PLY_EdgeSort);
    *unshared = *inverted = 0;
    size_t i = 0;
    // Written as i + 1 < n because n - 1 would wrap for a mesh without edges.
    while (i + 1 < n) {
        if (rec[3 * i] == rec[3 * i + 3] && rec[3 * i + 1] == rec[3 * i + 4]) {
            // Two faces with matching orientation run their common edge in opposite directions, so
            // equal signs mean that one of them is flipped.
            if (rec[3 * i + 2] == rec[3 * i + 5]) ++*inverted;
            // Both records are used up, so a third one on the same edge starts afresh and counts
            // as unshared.
            i += 2;
        } else {
            ++*unshared;
            ++i;
        }
    }
    // A last record with no successor is unshared. If the final pair took it, i equals n and
    // nothing is added.
    if (i + 1 == n) ++*unshared;
}

TEST(PlyCoherence, CountsMatchTheQsortPairing)
{
    // A torus with faces flipped and removed at random: holes and inverted
    // facets everywhere, but never three records on one edge, so the counts
    // do not depend on the order of equal keys.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        const shapes::Shape s = shapes::Torus(9 + round, 5 + round % 4);
        Mesh m(s);
        std::vector<FACE_PLY> kept;
        for (FACE_PLY& f : m.faces) {
            const unsigned r = rng() % 10;
            if (r == 0) {
                // The Mesh frees only the lists still in faces, so a dropped face has to be freed
                // here. The kept records share their lists with the old ones until faces is
                // replaced below, which leaves each list with one owner.
                std::free(f.pVertex);
                continue;
            }
            if (r < 3) std::reverse(f.pVertex, f.pVertex + f.nVertex);
            kept.push_back(f);
        }
        m.faces = kept;
        int unshared, inverted;
        ReferencePairing(m, &unshared, &inverted);
        std::string out;
        Check(m, &out);
        // The trailing blank keeps a count of 12 from matching 120. The flags are ignored because
        // no normals were computed for this mesh.
        EXPECT_NE(out.find("Unshared edges    : " + std::to_string(unshared) + " "), std::string::npos) << out;
        EXPECT_NE(out.find("Inverted facets   : " + std::to_string(inverted) + " "), std::string::npos) << out;
    }
}

TEST(PlyCoherence, ManyRecordsOnOneVertex)
{
    // A fan of 2000 triangles round point 0: one bucket far above the size
    // where the check stops sorting by insertion.
    std::vector<std::vector<float>> xyz{{0, 0, 0}};
    std::vector<std::vector<uint32_t>> faces;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * i / n;
        xyz.push_back({std::cos(a), std::sin(a), 0});
        // Point 0 is the smaller index of each spoke, and each spoke belongs to two triangles, so
        // 4000 records share that index. The modulo closes the fan, leaving the 2000 rim edges as
        // the unshared ones.
        faces.push_back({0, static_cast<uint32_t>(1 + i), static_cast<uint32_t>(1 + (i + 1) % n)});
    }
    Mesh m(xyz, faces);
    int unshared, inverted;
    ReferencePairing(m, &unshared, &inverted);
    std::string out;
    Check(m, &out);
    EXPECT_EQ(unshared, n);
    EXPECT_EQ(inverted, 0);
    EXPECT_NE(out.find("Unshared edges    : 2000 "), std::string::npos) << out;
    EXPECT_NE(out.find("Inverted facets   : 0 "), std::string::npos) << out;
}

TEST(PlyCoherence, EdgeSortComparesBothIndicesNotTheSign)
{
    const struct {
        uint32_t a[3], b[3];
        int result;
    } rows[] = {
        {{1, 2, 1}, {1, 2, static_cast<uint32_t>(-1)}, 0},
        {{1, 3, 1}, {1, 2, 1}, 1},
        {{0, 9, 1}, {1, 2, 1}, -1},
        {{0x80000000u, 0, 1}, {1, 2, 1}, 1},  // unsigned, not signed
        {{5, 0x80000001u, 1}, {5, 7, 1}, 1},
    };
    // Swapping the arguments must negate the result, as qsort needs a consistent order. The first
    // row has to give 0 so that the two runs of an edge end up side by side after sorting.
    for (const auto& r : rows) {
        EXPECT_EQ(PLY_EdgeSort(r.a, r.b), r.result);
        EXPECT_EQ(PLY_EdgeSort(r.b, r.a), -r.result);
    }
}

TEST(PlyNormalTest, FarthestPointAndItsNormal)
{
    // Ties keep the earliest point; a zero dot product fails.
    Mesh m({{1, 0, 0}, {-1, 0, 0}, {0, 0, 0}}, {});
    // Points 0 and 1 are equally far out and both normals point away from the middle. Turning only
    // point 0's normal then flips the result, which shows that it is the one consulted.
    m.points[0].nx = 1.0f;
    m.points[1].nx = -1.0f;
    EXPECT_EQ(PLY_NormalCheck(m.NP(), m.points.data()), 1);
    m.points[0].nx = -1.0f;
    EXPECT_EQ(PLY_NormalCheck(m.NP(), m.points.data()), 0) << "point 1 is as far, but comes later";
    m.points[0].nx = 0.0f;
    m.points[0].ny = 1.0f;
    EXPECT_EQ(PLY_NormalCheck(m.NP(), m.points.data()), 0);
    EXPECT_EQ(PLY_NormalCheck(0, nullptr), 0);
}

TEST(PlyRepair, FullInvertReversesEveryCornerList)
{
    // The indices refer to points that do not exist, which is fine because the function gets only
    // the faces. The lists cover an odd length, an even one and a single corner; the normal of
    // length 2 shows that the sign changes and nothing is rescaled.
    Mesh m({{0, 0, 0}}, {{1, 2, 3}, {1, 2, 3, 4}, {5}});
    m.faces[0].nx = 1.0f;
    m.faces[1].nz = -2.0f;
    PLY_FullFaceNormalInvert(m.NF(), m.faces.data());
    EXPECT_EQ(m.Corners(0), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(m.Corners(1), (std::vector<uint32_t>{4, 3, 2, 1}));
    EXPECT_EQ(m.Corners(2), (std::vector<uint32_t>{5}));
    EXPECT_EQ(m.faces[0].nx, -1.0f);
    EXPECT_EQ(m.faces[1].nz, 2.0f);
}

TEST(PlyRepair, FaceZeroDecides)
{
    Mesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}});
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kFileNormals);
    // One corner of face 0 agrees (point 2); the out-of-range corner of face 2 is never looked at.
    m.points[2].nz = 0.5f;
    testing::internal::CaptureStdout();
    PLY_InvertFaceNormalsIfNeeded(m.NP(), m.points.data(), m.NF(), m.faces.data(), kFileNormals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Normal processing : [vertex normal in PLY] face normals already correct.\n");
    EXPECT_EQ(m.Corners(0), (std::vector<uint32_t>{0, 1, 2}));
    // With zero normals at all its corners, face 0 has no positive dot product left, and zero does
    // not count as agreement. All faces are then turned, including face 1, whose own normal
    // pointed the other way.
    m.points[2].nz = 0.0f;
    testing::internal::CaptureStdout();
    PLY_InvertFaceNormalsIfNeeded(m.NP(), m.points.data(), m.NF(), m.faces.data(), kFileNormals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Normal processing : [vertex normal in PLY] face normals inverted.\n");
    EXPECT_EQ(m.Corners(0), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(m.Corners(1), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(m.faces[0].nz, -1.0f);
}

// Without normals in the file both sides were computed from the corner order, so point normals,
// face normals and corner lists must turn together to stay consistent.
TEST(PlyRepair, InvertNormalsWithoutFileNormalsInvertsEverything)
{
    Mesh m({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    PLY_ProcessNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
    testing::internal::CaptureStdout();
    PLY_InvertNormals(m.NP(), m.points.data(), m.NF(), m.faces.data(), kNoNormals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Normal processing : vertex normals inverted.\nNormal processing : face normals inverted.\n");
    EXPECT_EQ(m.points[1].nz, -1.0f);
    EXPECT_EQ(m.faces[0].nz, -1.0f);
    EXPECT_EQ(m.Corners(0), (std::vector<uint32_t>{2, 1, 0}));
}

TEST(PlyRepair, RemoveInvalidFacesKeepsOrder)
{
    // The lists as the readers hand them: back to back in one block.
    const std::vector<std::vector<uint32_t>> lists = {{0, 1}, {0, 1, 2}, {0, 1, 3}, {2, 1, 0}, {}, {1, 2, 0}};
    // The lists take 14 of the 32 entries. The filler 99 occurs in no list, so a copy from the
    // wrong place would show.
    std::vector<uint32_t> pool(32, 99);
    std::vector<FACE_PLY> faces;
    uint32_t* next = pool.data();
    for (const auto& c : lists) {
        faces.push_back(FACE_PLY{static_cast<uint8_t>(c.size()), next, 0, 0, 0});
        next = std::copy(c.begin(), c.end(), next);
    }
    for (bool checked : {false, true}) {
        std::vector<FACE_PLY> f = faces;
        std::vector<uint32_t> p = pool;
        // Each round works on its own copy of the block, so the pointers are moved to the same
        // offsets in it. Otherwise the first round would compact the shared pool and spoil the
        // second.
        for (FACE_PLY& face : f) face.pVertex = p.data() + (face.pVertex - pool.data());
        // Only the record goes; its three indices stay in the block as a gap, which the compaction
        // has to close as well. Passing true says the indices are known to be in range, so the
        // face with index 3 must not be there.
        if (checked) f.erase(f.begin() + 2);  // no index out of range left
        int n = static_cast<int>(f.size());
        EXPECT_EQ(PLY_RemoveInvalidFaces(3, &n, f.data(), checked), checked ? 2 : 3);
        ASSERT_EQ(n, 3);
        const std::vector<uint32_t> kept = {0, 1, 2, 2, 1, 0, 1, 2, 0};
        EXPECT_EQ(std::vector<uint32_t>(p.begin(), p.begin() + 9), kept) << "kept lists moved to the front";
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(f[i].nVertex, 3);
            // The first list is removed, so the first kept one has to move to the very start.
            // Staged in PlyFacePassTest.cpp treats faces[0].pVertex as the start of the block.
            EXPECT_EQ(f[i].pVertex, p.data() + 3 * i) << i;
        }
    }
}

} // namespace
