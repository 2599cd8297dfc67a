/*
 * Checks who owns a CMesh's arrays through Release, assignment and copy construction, and what
 * happens to its name. TwoQuads fills a mesh with values that differ from point to point, and the
 * helpers then compare two meshes by content and by address: a right copy has equal content and no
 * block in common. The tests reach into the members directly, so they also pin down how null
 * arrays, zero-length arrays and replaced index lists are treated.
 */
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/mesh/MeshFixtures.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

// Two quads sharing an edge, with every point field set so that copies can be
// checked field by field.
void TwoQuads(CMesh& m)
{
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}},
          Faces{{0, 1, 2, 3}, {1, 4, 5, 2}});
    for (int i = 0; i < m.nPoints; ++i) {
        POINT_PLY& p = m.pPoints[i];
        p.nx = 0.1f * i;
        p.u = 1.0f + i;
        p.v = 2.0f + i;
        p.confidence = 3.0f + i;
        p.red = 0.25f;
        p.green = 0.5f;
        p.blue = 0.75f;
    }
    m.pFaces[1].nz = 1.0f;
    std::strcpy(m.szName, "quads.ply");
}

// Compares points byte for byte but faces field by field, since each face holds a pointer to its
// index list, and that differs between deep copies. The counts come first, so nothing below runs
// past the shorter mesh.
bool SameContent(const CMesh& a, const CMesh& b)
{
    if (a.nPoints != b.nPoints || a.nFaces != b.nFaces) return false;
    if (std::memcmp(a.pPoints, b.pPoints, a.nPoints * sizeof(POINT_PLY)) != 0) return false;
    for (int i = 0; i < a.nFaces; ++i) {
        const FACE_PLY &fa = a.pFaces[i], &fb = b.pFaces[i];
        if (fa.nVertex != fb.nVertex || fa.nx != fb.nx || fa.ny != fb.ny || fa.nz != fb.nz) return false;
        if (std::memcmp(fa.pVertex, fb.pVertex, fa.nVertex * sizeof(uint32_t)) != 0) return false;
    }
    return true;
}

// Null equals null here, so two empty meshes count as sharing; it tells something only about
// filled ones.
bool SharesABlock(const CMesh& a, const CMesh& b)
{
    if (a.pPoints == b.pPoints || a.pFaces == b.pFaces) return true;
    for (int i = 0; i < a.nFaces && i < b.nFaces; ++i)
        if (a.pFaces[i].pVertex == b.pFaces[i].pVertex) return true;
    return false;
}

void ExpectEmpty(const CMesh& m)
{
    EXPECT_EQ(m.nPoints, 0);
    EXPECT_EQ(m.nFaces, 0);
    EXPECT_EQ(m.pPoints, nullptr);
    EXPECT_EQ(m.pFaces, nullptr);
}

} // namespace

TEST(MeshLifetime, ConstructedEmptyAndReleaseIsIdempotent)
{
    CMesh m;
    EXPECT_STREQ(m.GetName(), "");
    ExpectEmpty(m);
    m.Release();
    m.Release();
    ExpectEmpty(m);
    EXPECT_STREQ(m.GetName(), "");
}

TEST(MeshLifetime, ReleaseKeepsTheNameAndCountsPolygonsNotIndices)
{
    CMesh m;
    TwoQuads(m);
    // Two quads hold 8 corner indices, yet GetIndexCount gives the 2 faces.
    EXPECT_EQ(m.GetIndexCount(), 2);
    EXPECT_EQ(m.GetVertexCount(), 6);
    m.Release();
    ExpectEmpty(m);
    EXPECT_STREQ(m.GetName(), "quads.ply");
}

TEST(MeshLifetime, AssignmentIsDeepAndIndependent)
{
    CMesh b;
    TwoQuads(b);
    CMesh a;
    a = b;
    EXPECT_TRUE(SameContent(a, b));
    EXPECT_FALSE(SharesABlock(a, b));
    EXPECT_STREQ(a.GetName(), "quads.ply");

    a.pPoints[0].x = 9.0f;
    a.pPoints[0].nx = 9.0f;
    a.pFaces[0].pVertex[0] = 5;
    EXPECT_EQ(b.pPoints[0].x, 0.0f);
    EXPECT_EQ(b.pPoints[0].nx, 0.0f);
    EXPECT_EQ(b.pFaces[0].pVertex[0], 0u);

    // Reading a after b is released shows that a's lists don't live in b's memory: corner 3 of
    // face 1 is 2, and point 5 has confidence 3 + 5 = 8.
    b.Release();
    EXPECT_EQ(a.pFaces[1].pVertex[3], 2u);
    EXPECT_EQ(a.pPoints[5].confidence, 8.0f);
}

TEST(MeshLifetime, AssignmentFromAMeshWithoutArraysChangesNothing)
{
    CMesh target;
    TwoQuads(target);
    const POINT_PLY* points = target.pPoints;
    // Neither array, points only, faces only: a source lacking either one leaves the target's name
    // and face count as they were, and the same pointer afterwards means the old block is still in
    // use.
    const struct { bool points, faces; } sources[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& s : sources) {
        CMesh source;
        std::strcpy(source.szName, "other");
        if (s.points) source.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
        if (s.faces) source.pFaces = static_cast<FACE_PLY*>(std::calloc(1, sizeof(FACE_PLY)));
        target = source;
        EXPECT_EQ(target.pPoints, points);
        EXPECT_EQ(target.nFaces, 2);
        EXPECT_STREQ(target.GetName(), "quads.ply");
    }
}

TEST(MeshLifetime, ZeroLengthArraysStillCountAsContent)
{
    CMesh source;
    Adopt(source, {}, Faces{});
    std::strcpy(source.szName, "empty.ply");
    CMesh target;
    TwoQuads(target);
    target = source;
    EXPECT_NE(target.pPoints, nullptr);
    EXPECT_NE(target.pFaces, nullptr);
    EXPECT_EQ(target.nPoints, 0);
    EXPECT_EQ(target.nFaces, 0);
    EXPECT_STREQ(target.GetName(), "empty.ply");
}

TEST(MeshLifetime, CopyConstruction)
{
    CMesh empty;
    std::strcpy(empty.szName, "unnamed");
    CMesh fromEmpty(empty);
    ExpectEmpty(fromEmpty);
    EXPECT_STREQ(fromEmpty.GetName(), "");

    CMesh loaded;
    TwoQuads(loaded);
    CMesh copy(loaded);
    EXPECT_TRUE(SameContent(copy, loaded));
    EXPECT_FALSE(SharesABlock(copy, loaded));
    EXPECT_STREQ(copy.GetName(), "quads.ply");
}

TEST(MeshLifetime, SelfAssignmentKeepsTheContent)
{
    CMesh m;
    TwoQuads(m);
    CMesh before(m);
    CMesh& alias = m;
    m = alias;
    EXPECT_TRUE(SameContent(m, before));
}

// Every order of loads, copies and releases frees each block exactly once;
// AddressSanitizer reports any double free or leak of these sequences.
TEST(MeshLifetime, OwnershipOverMixedSequences)
{
    // In CRCRC and CCARR the first C copies a c that is still empty, and assigning that leaves a
    // as it was. So a holds content after every sequence, which the closing check relies on.
    const char* sequences[] = {"ACRCA", "CCARR", "AAAAR", "CRCRC", "ACARCRA", "RACCAR"};
    for (const char* seq : sequences) {
        CMesh a, b, c;
        TwoQuads(a);
        for (const char* op = seq; *op; ++op) {
            switch (*op) {
            case 'A': b = a; c = b; break;          // copy of a copy: pooled blocks
            case 'C': { CMesh t(c); a = t; break; }  // copy constructed, then assigned
            case 'R': b.Release(); break;
            }
        }
        EXPECT_TRUE(a.pPoints && a.pFaces) << seq;
    }
}

// A copy keeps its index lists pooled; faces handed over singly afterwards
// (as a caller setting the members would) must still be freed one by one.
TEST(MeshLifetime, HandOverIntoACopiedMeshFreesBothKinds)
{
    CMesh a;
    TwoQuads(a);
    CMesh b(a);
    uint32_t* single = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
    std::memcpy(single, b.pFaces[0].pVertex, 4 * sizeof(uint32_t));
    // Face 0 no longer points into the pool, but its old list is still part of it, so Release has
    // to free both the pool and this block.
    b.pFaces[0].pVertex = single;
    b.Release();
    ExpectEmpty(b);
}

TEST(MeshLifetime, AssignmentCopiesFacesOfEverySize)
{
    CMesh a;
    std::vector<Vector> pts(300);
    Faces faces;
    for (int n : {3, 4, 7, 255}) {
        std::vector<uint32_t> f;
        // 7 and 300 have no common factor, so the indices within a face are all different, even
        // for 255 corners; the triangle gets 3, 10, 17.
        for (int k = 0; k < n; ++k) f.push_back(static_cast<uint32_t>((k * 7 + n) % 300));
        faces.push_back(f);
    }
    Adopt(a, pts, faces);
    CMesh b;
    b = a;
    EXPECT_EQ(fixtures::FacesOf(b), faces);
}
