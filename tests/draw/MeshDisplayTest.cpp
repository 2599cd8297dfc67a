// CMesh::Display against a recording stand-in for the four OpenGL calls it
// may make: this executable defines them, so they take the place of the
// library's for the mesh code linked into it, and no context is needed.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mesh/Mesh.h"
#include "tests/mesh/MeshFixtures.h"

namespace {

struct Call {
    char what;  // 'B' begin, 'N' normal, 'V' vertex, 'E' end
    float x, y, z;
    bool operator==(const Call& o) const { return what == o.what && x == o.x && y == o.y && z == o.z; }
};

void PrintTo(const Call& c, std::ostream* os)
{
    *os << c.what << "(" << c.x << ", " << c.y << ", " << c.z << ")";
}

std::vector<Call> gCalls;
GLenum gMode = 0;

std::string Kinds(const std::vector<Call>& calls)
{
    std::string s;
    for (const Call& c : calls) s += c.what;
    return s;
}

} // namespace

extern "C" {
void glBegin(GLenum mode)
{
    gMode = mode;
    gCalls.push_back({'B', 0, 0, 0});
}
void glEnd()
{
    gCalls.push_back({'E', 0, 0, 0});
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    gCalls.push_back({'N', x, y, z});
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    gCalls.push_back({'V', x, y, z});
}
}

using fixtures::Adopt;
using fixtures::Faces;

namespace {

// A triangle and a quad, with distinct point and face normals.
void TriangleAndQuad(CMesh& m)
{
    Adopt(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, Faces{{0, 1, 2}, {1, 4, 3, 2}});
    for (int i = 0; i < m.nPoints; ++i) m.pPoints[i].nz = 10.0f + i;
    m.pFaces[0].nx = 0.5f;
    m.pFaces[1].nx = 0.25f;
}

} // namespace

TEST(MeshDisplay, FaceNormalsOncePerFaceEveryCornerInOrder)
{
    CMesh m;
    TriangleAndQuad(m);
    gCalls.clear();
    m.Display(true);
    EXPECT_EQ(gMode, static_cast<GLenum>(GL_TRIANGLES));
    // Each face its own batch; the quad sends all four corners, of which the
    // library draws the triangle of the first three.
    EXPECT_EQ(Kinds(gCalls), "BNVVVEBNVVVVE");
    EXPECT_EQ(gCalls[1], (Call{'N', 0.5f, 0, 0}));
    EXPECT_EQ(gCalls[7], (Call{'N', 0.25f, 0, 0}));
    EXPECT_EQ(gCalls[8], (Call{'V', 1, 0, 0}));
    EXPECT_EQ(gCalls[9], (Call{'V', 2, 1, 0}));
    EXPECT_EQ(gCalls[10], (Call{'V', 1, 1, 0}));
    EXPECT_EQ(gCalls[11], (Call{'V', 0, 1, 0}));
}

TEST(MeshDisplay, VertexNormalsBeforeEachVertexSameVertices)
{
    CMesh m;
    TriangleAndQuad(m);
    gCalls.clear();
    m.Display(true);
    std::vector<Call> flat;
    for (const Call& c : gCalls)
        if (c.what == 'V') flat.push_back(c);
    gCalls.clear();
    m.Display(false);
    EXPECT_EQ(Kinds(gCalls), "BNVNVNVEBNVNVNVNVE");
    std::vector<Call> smooth;
    for (const Call& c : gCalls)
        if (c.what == 'V') smooth.push_back(c);
    EXPECT_EQ(smooth, flat);
    EXPECT_EQ(gCalls[1], (Call{'N', 0, 0, 10}));
    // Corner 1 of the quad is point 4, whose normal is (0, 0, 14).
    EXPECT_EQ(gCalls[11], (Call{'N', 0, 0, 14}));
    EXPECT_EQ(gCalls[12], (Call{'V', 2, 1, 0}));
}

TEST(MeshDisplay, NothingWithoutArraysOrFaces)
{
    CMesh empty;
    gCalls.clear();
    empty.Display(true);
    empty.Display(false);
    EXPECT_TRUE(gCalls.empty());

    CMesh noFaces;
    Adopt(noFaces, {{0, 0, 0}}, Faces{});
    noFaces.Display(false);
    EXPECT_TRUE(gCalls.empty());

    CMesh onlyPoints;
    onlyPoints.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
    onlyPoints.nPoints = 1;
    onlyPoints.Display(true);
    EXPECT_TRUE(gCalls.empty());
}
