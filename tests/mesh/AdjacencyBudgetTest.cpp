// The adjacency lists against the memory budget, and a mesh loaded whatever
// its units.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "mesh/Adjacency.h"
#include "mesh/MeshPipeline.h"
#include "support/Error.h"
#include "support/MemoryBudget.h"

namespace {

// A book: n triangles on the one edge from point 0 to point 1, point k + 2
// the far corner of page k.
std::vector<FACE_PLY> Book(int n, std::vector<uint32_t>* corners)
{
    corners->assign(3 * std::size_t(n), 0);
    std::vector<FACE_PLY> faces(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        uint32_t* c = corners->data() + 3 * k;
        c[0] = 0;
        c[1] = 1;
        c[2] = static_cast<uint32_t>(k + 2);
        faces[k].nVertex = 3;
        faces[k].pVertex = c;
    }
    return faces;
}

struct BudgetRestorer {
    ~BudgetRestorer() { SetMemoryBudget(0); }
};

// The three kinds of lists share the budget in the order they are built:
// each is refused, before it is taken, as soon as it alone would pass what
// the ones before it left. A book of 300 pages needs 900 vertex face
// entries, 300 x 299 edge neighbour entries and 2 x 301 + 300 x 2 vertex
// neighbour entries: 91802 entries of 4 bytes.
TEST(AdjacencyBudget, TheKindsShareTheBudgetInBuildOrder)
{
    BudgetRestorer restore;
    struct Case {
        uint64_t budget;
        const char* refused;  // nullptr: built
    };
    const uint64_t all = 4 * (900 + 89700 + 1202);
    const Case cases[] = {
        {all, nullptr},
        {all - 1, "vertex neighbour lists of 1202 entries"},
        {4 * (900 + 89700) - 1, "edge neighbour lists of 89700 entries"},
        {4 * 900 - 1, "vertex face lists of 900 entries"},
    };
    std::vector<uint32_t> corners;
    const std::vector<FACE_PLY> book = Book(300, &corners);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        SetMemoryBudget(c.budget);
        AdjacencyLists lists;
        if (!c.refused) {
            BuildAdjacency(book.data(), 300, 302, &lists);
            ASSERT_TRUE(lists.Present());
            EXPECT_EQ(lists.FaceFaces(0).size(), 299u);
            EXPECT_EQ(lists.FaceFaces(299)[298], 298u);
            EXPECT_EQ(lists.VertexVertices(0).size(), 301u);
            FreeAdjacency(&lists);
            continue;
        }
        try {
            BuildAdjacency(book.data(), 300, 302, &lists);
            ADD_FAILURE() << "built within a budget too small";
            FreeAdjacency(&lists);
        } catch (const torvane::Error& e) {
            EXPECT_EQ(e.Context(), "(CMeshAdjacent)");
            EXPECT_NE(e.Detail().find(c.refused), std::string::npos) << e.Detail();
            EXPECT_NE(e.Detail().find("--memory-budget"), std::string::npos) << e.Detail();
            EXPECT_NE(e.Detail().find("TORVANE_MEMORY_BUDGET"), std::string::npos) << e.Detail();
            EXPECT_FALSE(lists.Present());
        }
    }
}

// The budget that grows with the input refuses the book of 30,000 pages
// (3.4 GiB of edge neighbour lists) at once, and names what it is made of.
TEST(AdjacencyBudget, TheDefaultRefusesALargeBook)
{
    std::vector<uint32_t> corners;
    const std::vector<FACE_PLY> book = Book(30000, &corners);
    AdjacencyLists lists;
    try {
        BuildAdjacency(book.data(), 30000, 30002, &lists);
        ADD_FAILURE() << "a book of 30000 pages was built";
        FreeAdjacency(&lists);
    } catch (const torvane::Error& e) {
        EXPECT_NE(e.Detail().find("edge neighbour lists of 899970000 entries would take 3.4 GiB"), std::string::npos)
            << e.Detail();
        EXPECT_NE(e.Detail().find("256 MiB + 256 bytes a face corner, 90000 corners"), std::string::npos) << e.Detail();
    }
}

// A closed tetrahedron in the units of s, loaded as the viewer loads it: in
// the unit sphere whatever s, wound outward, and noise moves it.
TEST(ScaleFreeLoad, TetrahedronFromTinyToHugeUnits)
{
    const double scales[] = {1e-24, 1e-20, 1e-12, 1.0, 1e12, 1e20};
    char path[] = "/tmp/torvane-scale-XXXXXX.ply";
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    for (double s : scales) {
        SCOPED_TRACE(s);
        FILE* f = std::fopen(path, "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                        "element face 4\nproperty list uchar int vertex_indices\nend_header\n");
        std::fprintf(f, "0 0 0\n%.9g 0 0\n0 %.9g 0\n0 0 %.9g\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", s, s, s);
        std::fclose(f);
        CMeshAdjacent mesh;
        LoadAsViewer(&mesh, path);
        ASSERT_EQ(mesh.nPoints, 4);
        float radius = 0.0f;
        for (int i = 0; i < 4; ++i) {
            const POINT_PLY& p = mesh.pPoints[i];
            radius = std::fmax(radius, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
        }
        EXPECT_NEAR(radius, 1.0f, 1e-5f);
        // Face 3 (points 1, 2, 3) faces away from point 0: along (1, 1, 1).
        const FACE_PLY& slanted = mesh.pFaces[3];
        EXPECT_EQ(slanted.pVertex[0], 1u);
        EXPECT_GT(slanted.nx + slanted.ny + slanted.nz, 1.7f);
        const POINT_PLY before = mesh.pPoints[0];
        mesh.Noise(0.02f);
        EXPECT_NE(before.x, mesh.pPoints[0].x);
    }
    std::remove(path);
}

} // namespace
