// What every filter of the layer owes, as tables over the filters: the fast
// path gives the plain path's bits on any mesh and any number of threads,
// both come within rounding of the formula written again in double, a flat
// grid stays, and a mesh without adjacency is left alone.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "filters/LaplacianFilter.h"
#include "support/InParallel.h"
#include "tests/filters/FilterFixtures.h"
#include "tests/filters/Transcriptions.h"

using namespace filterfixtures;

namespace {

struct NamedMesh {
    std::string what;
    std::function<void(CMeshAdjacent&)> make;
};

// Unit normals in random directions on every face, so that the vertex stage
// alone has filtered normals to work with.
void RandomFaceNormals(CMeshAdjacent& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, 1.0f);
    for (int f = 0; f < m.nFaces; ++f) {
        Vector n(d(rng), d(rng), 0.3f + std::fabs(d(rng)));
        n.normalize();
        m.pFaces[f].nx = n.x;
        m.pFaces[f].ny = n.y;
        m.pFaces[f].nz = n.z;
    }
}

std::vector<NamedMesh> SmallMeshes()
{
    std::vector<NamedMesh> meshes = {
        {"grid", [](CMeshAdjacent& m) { Make(m, shapes::Grid(7, 5), 0.01f, 1); }},
        {"cube", [](CMeshAdjacent& m) { Make(m, shapes::Cube(4), 0.03f, 2); }},
        {"torus", [](CMeshAdjacent& m) { Make(m, shapes::TorusWithFaces(600), 0.02f, 3); }},
        {"shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(800), 5), 0.02f, 4); }},
        {"subdivided torus", [](CMeshAdjacent& m) { Make(m, shapes::Subdivided(2500, 5), 0.01f, 5); }},
        {"quads and lone triangles", [](CMeshAdjacent& m) { QuadsAndLoneTriangles(m); }},
        // Corner lists long enough for the marks (60 and 300 spokes) and
        // kept lists past their budget (all three): gathered face by face.
        {"fan of 20", [](CMeshAdjacent& m) { Make(m, Fan(20), 0.01f, 6); }},
        {"fan of 60", [](CMeshAdjacent& m) { Make(m, Fan(60), 0.01f, 7); }},
        {"fan of 300", [](CMeshAdjacent& m) { Make(m, Fan(300), 0.01f, 8); }},
        // A hub among many regular faces: marks, yet the lists within budget.
        {"grid beside a fan of 120", [](CMeshAdjacent& m) { Make(m, Joined(shapes::Grid(30, 30), Fan(120), 3.0f), 0.002f, 9); }},
    };
    // Random polygons: shared corners, repeated faces, corners named twice,
    // degenerate faces with zero normals.
    for (int round = 0; round < 4; ++round)
        meshes.push_back({"random polygons " + std::to_string(round), [round](CMeshAdjacent& m) {
                              std::mt19937 rng(40 + round);
                              const std::vector<Vector> pts = fixtures::RandomPoints(rng, 30);
                              Make(m, pts, fixtures::RandomFaces(rng, 30, 80, round % 2 == 0));
                          }});
    return meshes;
}

void ExpectPlainBitsFromFast(const CMeshAdjacent& start, const FilterPaths& filter, int passes, const std::string& what)
{
    CMeshAdjacent plain(start), fast(start), oneThread(start);
    const std::size_t most = MaxParallelParts();
    for (int pass = 0; pass < passes; ++pass) {
        filter.plain(&plain);
        MaxParallelParts() = 8;
        filter.fast(&fast);
        MaxParallelParts() = 1;
        filter.fast(&oneThread);
        MaxParallelParts() = most;
        std::string why;
        ASSERT_TRUE(SameBits(plain, fast, &why)) << what << ", " << filter.name << ", pass " << pass << ": " << why;
        ASSERT_TRUE(SameBits(plain, oneThread, &why)) << what << ", " << filter.name << " on one thread, pass " << pass << ": " << why;
    }
}

} // namespace

TEST(Filters, FastGivesThePlainBits)
{
    for (const NamedMesh& mesh : SmallMeshes()) {
        CMeshAdjacent start;
        mesh.make(start);
        RandomFaceNormals(start, 3);
        for (const FilterPaths& filter : AllFilters()) ExpectPlainBitsFromFast(start, filter, 3, mesh.what);
    }
}

// Meshes large enough that every stage runs in several parts: eight on
// threads, one, and the plain loop give the same bits.
TEST(Filters, PartsOnThreadsGiveThePlainBits)
{
    const NamedMesh meshes[] = {
        {"shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(140000), 9), 0.001f, 10); }},
        {"subdivided torus", [](CMeshAdjacent& m) { Make(m, shapes::Subdivided(140000, 9), 0.001f, 11); }},
    };
    for (const NamedMesh& mesh : meshes) {
        CMeshAdjacent start;
        mesh.make(start);
        RandomFaceNormals(start, 7);
        // Large enough for the light stages too (support/InParallel.h).
        ASSERT_GE(LightParts(static_cast<std::size_t>(start.nPoints), static_cast<std::size_t>(start.nFaces)),
                  std::min<std::size_t>(4, UsableCores()));
        for (const FilterPaths& filter : AllFilters()) ExpectPlainBitsFromFast(start, filter, 2, mesh.what);
    }
}

TEST(Filters, WithinRoundingOfTheFormulas)
{
    using transcription::State;
    const struct {
        const char* name;
        void (*fast)(CMeshAdjacent*);
        void (*plain)(CMeshAdjacent*);
        void (*formula)(State&);
    } filters[] = {
        {"vertex stage", VertexStage, VertexStagePlain, transcription::VertexStage},
        {"mean", MeanFilter, MeanFilterPlain, [](State& s) { transcription::Mean(s); }},
        {"bilateral", [](CMeshAdjacent* m) { BilateralFilter(m); }, [](CMeshAdjacent* m) { BilateralFilterPlain(m); },
         [](State& s) { transcription::Bilateral(s, 0.35); }},
        {"bilateral sigma_s 0.1", [](CMeshAdjacent* m) { BilateralFilter(m, 0.1f); },
         [](CMeshAdjacent* m) { BilateralFilterPlain(m, 0.1f); }, [](State& s) { transcription::Bilateral(s, 0.1); }},
        {"Taubin", [](CMeshAdjacent* m) { TaubinFilter(m); }, [](CMeshAdjacent* m) { TaubinFilterPlain(m); },
         [](State& s) { transcription::Taubin(s, 0.5, -0.53); }},
        {"Laplacian 0.3", [](CMeshAdjacent* m) { LaplacianFilter(m, 0.3f); },
         [](CMeshAdjacent* m) { LaplacianFilterPlain(m, 0.3f); }, [](State& s) { transcription::Laplacian(s, 0.3); }},
    };
    const NamedMesh meshes[] = {
        {"grid", [](CMeshAdjacent& m) { Make(m, shapes::Grid(7, 5), 0.01f, 1); }},
        {"cube", [](CMeshAdjacent& m) { Make(m, shapes::Cube(4), 0.03f, 2); }},
        {"shuffled torus", [](CMeshAdjacent& m) { Make(m, shapes::Shuffled(shapes::TorusWithFaces(800), 5), 0.02f, 4); }},
        {"subdivided torus", [](CMeshAdjacent& m) { Make(m, shapes::Subdivided(2500, 5), 0.01f, 5); }},
        {"quads and lone triangles", [](CMeshAdjacent& m) { QuadsAndLoneTriangles(m); }},
        {"fan of 40", [](CMeshAdjacent& m) { Make(m, Fan(40), 0.01f, 7); }},
    };
    for (const NamedMesh& mesh : meshes) {
        CMeshAdjacent start;
        mesh.make(start);
        RandomFaceNormals(start, 5);
        for (const auto& filter : filters) {
            CMeshAdjacent fast(start), plain(start);
            State formula = transcription::From(start);
            for (int pass = 0; pass < 2; ++pass) {
                filter.fast(&fast);
                filter.plain(&plain);
                filter.formula(formula);
                const std::string what = mesh.what + ", " + filter.name + ", pass " + std::to_string(pass);
                EXPECT_LT(transcription::PositionGap(fast, formula), 2e-5) << what;
                EXPECT_LT(transcription::NormalGap(fast, formula), 2e-4) << what;
                EXPECT_LT(transcription::PositionGap(plain, formula), 2e-5) << what;
            }
        }
    }
}

// Every face normal equal and every centroid in its face's plane: the
// filters of face normals move nothing, in flat grids at z = 0 and 0.75.
// The Laplacian steps keep the plane but pull the border inwards.
TEST(Filters, FlatGridStaysFlat)
{
    shapes::Shape lifted = shapes::Grid(8, 8);
    for (std::size_t i = 2; i < lifted.xyz.size(); i += 3) lifted.xyz[i] = 0.75f;
    const shapes::Shape grids[] = {shapes::Grid(8, 8), lifted};
    for (const shapes::Shape& grid : grids)
        for (const FilterPaths& filter : AllFilters())
            for (bool fastPath : {false, true}) {
                CMeshAdjacent m;
                Make(m, grid);
                const CMeshAdjacent before(m);
                for (int pass = 0; pass < 3; ++pass) (fastPath ? filter.fast : filter.plain)(&m);
                const std::string what = std::string(filter.name) + (fastPath ? " fast" : " plain") + " z " +
                                         std::to_string(grid.xyz[2]);
                int borderMoved = 0;
                for (int v = 0; v < m.nPoints; ++v) {
                    const POINT_PLY &p = m.pPoints[v], &q = before.pPoints[v];
                    ASSERT_EQ(p.z, q.z) << what << " point " << v;
                    const bool border = q.x == 0.0f || q.y == 0.0f || q.x == 1.0f || q.y == 1.0f;
                    if (filter.normalFilter) {
                        ASSERT_EQ(p.x, q.x) << what << " point " << v;
                        ASSERT_EQ(p.y, q.y) << what << " point " << v;
                    }
                    borderMoved += border && (p.x != q.x || p.y != q.y);
                }
                if (!filter.normalFilter) {
                    EXPECT_GT(borderMoved, 20) << what;
                }
                for (int f = 0; f < m.nFaces; ++f) {
                    ASSERT_EQ(m.pFaces[f].nx, 0.0f) << what;
                    ASSERT_EQ(m.pFaces[f].ny, 0.0f) << what;
                    ASSERT_EQ(m.pFaces[f].nz, 1.0f) << what;
                }
            }
}

TEST(Filters, NothingHappensWithoutAdjacency)
{
    for (const FilterPaths& filter : AllFilters())
        for (bool fastPath : {false, true}) {
            CMeshAdjacent empty;
            (fastPath ? filter.fast : filter.plain)(&empty);
            EXPECT_EQ(empty.pPoints, nullptr);
            EXPECT_EQ(empty.nFaces, 0);

            // Arrays but no lists: not even the normals are recomputed.
            CMeshAdjacent bare;
            fixtures::Adopt(bare, shapes::Torus(6, 4));
            bare.pFaces[0].nx = 5.0f;
            const CMeshAdjacent before(bare);
            (fastPath ? filter.fast : filter.plain)(&bare);
            std::string why;
            EXPECT_TRUE(SameBits(bare, before, &why)) << filter.name << ": " << why;
            EXPECT_EQ(bare.pFaces[0].nx, 5.0f) << filter.name;
        }
}
