// Meshes built to make the adjacency and the median filter expensive, and
// requests for more memory than there is: each one ends in bounded memory,
// with its result or with a clear error and status 1.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "filters/LaplacianFilter.h"
#include "filters/MedianCandidates.h"
#include "filters/MedianFilter.h"
#include "mesh/MeshAdjacent.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/AsAProgram.h"

using fixtures::Adopt;
using fixtures::Faces;

namespace {

// N triangles around vertex 0, closed into a ring: every face has two edge
// neighbours, and every face is a median candidate of every other. With more
// fans, fan c turns around vertex c, its rim after the earlier fans'.
void Fan(CMeshAdjacent& m, int n, int fans = 1)
{
    std::vector<Vector> pts;
    for (int c = 0; c < fans; ++c) pts.emplace_back(3.0f * float(c), 0.0f, 0.5f);
    Faces faces;
    for (int c = 0; c < fans; ++c) {
        const uint32_t rim = uint32_t(pts.size());
        for (int k = 0; k < n; ++k) {
            const float a = 6.2831853f * float(k) / float(n);
            pts.emplace_back(3.0f * float(c) + std::cos(a), std::sin(a), 0.1f * std::sin(7.0f * a));
            faces.push_back({uint32_t(c), rim + uint32_t(k), rim + uint32_t((k + 1) % n)});
        }
    }
    Adopt(m, pts, faces);
}

// N triangles on the edge (0, 1): every page is an edge neighbour of every
// other, N (N - 1) list entries in all.
void Book(CMeshAdjacent& m, int n)
{
    std::vector<Vector> pts = {{0, 0, 0}, {0, 0, 1}};
    Faces faces;
    for (int k = 0; k < n; ++k) {
        const float a = 6.2831853f * float(k) / float(n);
        pts.emplace_back(std::cos(a), std::sin(a), 0.5f);
        faces.push_back({0, 1, uint32_t(2 + k)});
    }
    Adopt(m, pts, faces);
}

// A ring of faces of 255 corners (the most a face can have): face c has the
// corners A_c, 251 of its own along the bottom, A_c+1, B_c+1, B_c, so that it
// shares the edge (A_c, B_c) with the face before it and no more.
void BigPolygons(CMeshAdjacent& m, int n)
{
    std::vector<Vector> pts;
    for (int c = 0; c < n; ++c) {
        const float a = 6.2831853f * float(c) / float(n);
        pts.emplace_back(std::cos(a), std::sin(a), 0.0f);  // A_c = 2c
        pts.emplace_back(std::cos(a), std::sin(a), 1.0f);  // B_c = 2c + 1
    }
    Faces faces;
    for (int c = 0; c < n; ++c) {
        const uint32_t next = uint32_t((c + 1) % n);
        std::vector<uint32_t> face = {uint32_t(2 * c)};
        for (int k = 1; k <= 251; ++k) {
            const float a = 6.2831853f * (float(c) + float(k) / 252.0f) / float(n);
            face.push_back(uint32_t(pts.size()));
            pts.emplace_back(0.9f * std::cos(a), 0.9f * std::sin(a), 0.05f * std::sin(float(k)));
        }
        face.insert(face.end(), {2 * next, 2 * next + 1, uint32_t(2 * c + 1)});
        faces.push_back(face);
    }
    Adopt(m, pts, faces);
}

// Exits with status 0 when every check holds, 2 naming the first that fails.
void Require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::exit(2);
    }
}

#ifndef TORVANE_SANITIZED
// Caps the address space of the death-test child, so that an allocation too
// large fails whatever the machine's overcommit policy.
void CapMemory(rlim_t bytes)
{
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}
#endif

struct HostileCase {
    const char* what;
    std::function<void()> run;  // in the capped child
    int status;
    const char* stderrPattern;
    // The sanitizers' allocator reserves more address space than the cap
    // and reports a failed allocation itself: cases that need the allocator
    // to fail run in the plain build only.
    bool allocationFails = false;
};

const HostileCase kCases[] = {
    {"fan of 300000 triangles: linear lists",
     [] {
         CMeshAdjacent m;
         Fan(m, 300000);
         m.BuildAdjacency();
         Require(m.VertexAdj(0).lPolygons.size() == 300000, "centre names every face");
         Require(m.VertexAdj(0).lVertices.size() == 300000, "centre neighbours every rim vertex");
         Require(m.PolygonAdj(0).lPolygons.size() == 2 && m.PolygonAdj(0).lPolygons[0] == 1 &&
                     m.PolygonAdj(0).lPolygons[1] == 299999,
                 "face 0 between faces 1 and 299999");
         Require(m.PolygonAdj(150000).lPolygons.size() == 2, "every face has two edge neighbours");
         std::exit(0);
     },
     0, ""},
    {"two fans of 140000 triangles around points 0 and 1: normals and a Laplacian pass",
     [] {
         CMeshAdjacent m;
         Fan(m, 140000, 2);
         m.BuildAdjacency();
         m.ComputeNormals();
         LaplacianFilter(&m, 0.1f);
         for (int v = 0; v < 2; ++v) {
             const POINT_PLY& centre = m.pPoints[v];
             const float length = std::sqrt(centre.nx * centre.nx + centre.ny * centre.ny + centre.nz * centre.nz);
             Require(std::fabs(length - 1.0f) < 1e-5f, "each centre has a unit normal");
         }
         std::exit(0);
     },
     0, ""},
    {"fan of 3000 triangles: candidates beyond their budget, gathered every pass",
     [] {
         CMeshAdjacent m;
         Fan(m, 3000);
         m.BuildAdjacency();
         m.ComputeNormals();
         AdjacencyLists lists;
         BuildAdjacency(m.pFaces, m.nFaces, m.nPoints, &lists);
         Require(!CandidateListsWithinBudget(m.pFaces, lists), "over the budget");
         FreeAdjacency(&lists);
         MedianFilter(&m, true);
         for (int i = 0; i < m.nPoints; ++i) Require(std::isfinite(m.pPoints[i].z), "points stay finite");
         std::exit(0);
     },
     0, ""},
    {"book of 100000 pages: lists beyond what 32-bit indices hold",
     [] {
         CMeshAdjacent m;
         Book(m, 100000);
         m.BuildAdjacency();
         std::exit(0);
     },
     1, "Error: \\(CMeshAdjacent\\) : edge neighbour lists of 9999900000 entries, more than the [0-9]+ that the lists can hold"},
    {"book of 3000 pages: every page neighbours every other",
     [] {
         CMeshAdjacent m;
         Book(m, 3000);
         m.BuildAdjacency();
         Require(m.PolygonAdj(0).lPolygons.size() == 2999, "page 0 neighbours the other pages");
         Require(m.PolygonAdj(2999).lPolygons[0] == 0, "ascending from page 0");
         m.ComputeNormals();
         MedianFilter(&m, false);
         std::exit(0);
     },
     0, ""},
    {"ring of 200 faces of 255 corners, filtered",
     [] {
         CMeshAdjacent m;
         BigPolygons(m, 200);
         m.BuildAdjacency();
         Require(m.PolygonAdj(0).lPolygons.size() == 2, "each big face has its two ring neighbours");
         Require(m.VertexAdj(0).lVertices.size() == 254 + 253, "an edge's vertex neighbours both faces' other corners");
         m.ComputeNormals();
         MedianFilter(&m, true);
         LaplacianFilter(&m, 0.1f);
         for (int i = 0; i < m.nPoints; ++i) Require(std::isfinite(m.pPoints[i].x), "points stay finite");
         std::exit(0);
     },
     0, ""},
    {"a copy of 100 GiB of points",
     [] {
         CMesh source;
         source.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
         source.pFaces = static_cast<FACE_PLY*>(std::calloc(1, sizeof(FACE_PLY)));
         source.nPoints = INT_MAX;
         CMesh copy(source);
     },
     1, "Error: \\(CMesh\\) : out of memory", true},
    {"lists for two billion vertices",
     [] {
         CMeshAdjacent m;
         Adopt(m, std::vector<Vector>(3), Faces{{0, 1, 2}});
         m.nPoints = INT_MAX;
         m.BuildAdjacency();
     },
     1, "Error: \\(CMeshAdjacent\\) : out of memory", true},
};

class HostileMeshes : public testing::TestWithParam<HostileCase> {};

} // namespace

TEST_P(HostileMeshes, EndInBoundedMemory)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const HostileCase& c = GetParam();
#ifdef TORVANE_SANITIZED
    if (c.allocationFails) GTEST_SKIP() << "the sanitizers' allocator cannot be capped";
#endif
    EXPECT_EXIT(
        {
#ifndef TORVANE_SANITIZED
            CapMemory(rlim_t(2) << 30);
#endif
            ExitAsAProgram(c.run);
        },
        testing::ExitedWithCode(c.status), c.stderrPattern)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileMeshes, testing::ValuesIn(kCases));
