// Display (draw/MeshDisplay.h), the reference drawing, against the recording stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "draw/MeshDisplay.h"
#include "mesh/Mesh.h"
#include "tests/draw/GlRecorder.h"
#include "tests/mesh/MeshFixtures.h"

using fixtures::Adopt;
using fixtures::Faces;
using glrec::Corner;

namespace {

// A triangle and a quad, with distinct point and face normals.
void TriangleAndQuad(CMesh& m)
{
    // The quad 1, 4, 3, 2 shares the edge between points 1 and 2 with the triangle.
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, Faces{{0, 1, 2}, {1, 4, 3, 2}});
    // Point i gets nz 10 + i, so a recorded normal tells which point it came from: 14 is point 4.
    for (int i = 0; i < m.nPoints; ++i) m.pPoints[i].nz = 10.0f + i;
    m.pFaces[0].nx = 0.5f;
    m.pFaces[1].nx = 0.25f;
}

} // namespace

// The quad's fan starts at its first corner: 1, 4, 3, 2 is drawn as 1, 4, 3 and 1, 3, 2, six
// vertices between one B and E.
TEST(MeshDisplay, EachFaceOneBatchQuadAsItsFan)
{
    CMesh m;
    TriangleAndQuad(m);
    struct Case {
        bool faceNormals;
        const char* calls;
        // Each entry holds the normal in force at a vertex, then its position, so a face normal
        // sent once still shows at every corner.
        std::vector<Corner> corners;
    } cases[] = {
        // Face normals: one normal per face, before its corners.
        {true, "BNVVVEBNVVVVVVE",
         {{0.5f, 0, 0, 0, 0, 0}, {0.5f, 0, 0, 1, 0, 0}, {0.5f, 0, 0, 0, 1, 0},
          {0.25f, 0, 0, 1, 0, 0}, {0.25f, 0, 0, 2, 1, 0}, {0.25f, 0, 0, 1, 1, 0},
          {0.25f, 0, 0, 1, 0, 0}, {0.25f, 0, 0, 1, 1, 0}, {0.25f, 0, 0, 0, 1, 0}}},
        // Vertex normals: each corner's point normal before it.
        {false, "BNVNVNVEBNVNVNVNVNVNVE",
         {{0, 0, 10, 0, 0, 0}, {0, 0, 11, 1, 0, 0}, {0, 0, 12, 0, 1, 0},
          {0, 0, 11, 1, 0, 0}, {0, 0, 14, 2, 1, 0}, {0, 0, 13, 1, 1, 0},
          {0, 0, 11, 1, 0, 0}, {0, 0, 13, 1, 1, 0}, {0, 0, 12, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        glrec::Reset();
        Display(m, c.faceNormals);
        EXPECT_EQ(glrec::calls, c.calls) << "face normals " << c.faceNormals;
        EXPECT_EQ(glrec::corners, c.corners) << "face normals " << c.faceNormals;
        // The message is evaluated only on failure, so front() is never called on an empty list.
        EXPECT_TRUE(glrec::faults.empty()) << glrec::faults.front();
    }
}

TEST(MeshDisplay, NothingWithoutArraysOrFaces)
{
    CMesh empty;
    CMesh noFaces;
    Adopt(noFaces, {{0, 0, 0}}, Faces{});
    CMesh onlyPoints;
    onlyPoints.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
    onlyPoints.nPoints = 1;
    glrec::Reset();
    // No reset between the six draws: the calls add up, and one check covers them all.
    for (const CMesh* m : {&empty, &noFaces, &onlyPoints}) {
        Display(*m, true);
        Display(*m, false);
    }
    EXPECT_EQ(glrec::calls, "");
}
