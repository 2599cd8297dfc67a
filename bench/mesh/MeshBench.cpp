// Costs of the mesh operations, the adjacency build and the filters, in
// seconds per million faces, beside a floor: one cross product and one
// normalisation per face over the same mesh, its best pass timed right before
// each benchmark, so that a machine whose speed drifts from minute to minute
// (a shared host) gives both in the same spell. x_floor is the mean pass
// against it, x_floor_best the best pass, a best against a best.
//
// Every figure comes for three meshes side by side (the second argument):
//   0 torus       the generated torus, regular valence 6, neighbours close
//                 in index;
//   1 shuffled    the same torus, points and faces in random order, as a
//                 file renumbered by some tool has them;
//   2 subdivided  a subdivided torus with random edge flips, valence 3 to
//                 12 and more, new points appended level by level;
//   3 fan         all triangles around one vertex (adjacency only: a median
//                 pass over a fan is quadratic by definition);
//   4 z-shuffled  the shuffled torus renumbered along a Z-order curve, as a
//                 tool that sorts for the caches writes it;
//   5 z-subdivided the subdivided torus renumbered the same way.
// Kinds 4 and 5 are the cache-friendly orders of kinds 1 and 2: the same
// faces, so their times side by side are what the file's order costs
// (bench/order_table.py prints the ratios from two JSON runs).
//
//   bench_mesh [--parts N] [benchmark flags] the timings, work split into at
//                                            most N parts (1: one thread)
//   bench_mesh --memory [faces [kind]]       memory of the viewer's two meshes
//   bench_mesh --write faces kind FILE       the mesh as a binary PLY, for
//                                            whole-process measures
//   bench_mesh --load FILE                   load + adjacency of FILE as the
//                                            viewer does it: peak resident
//                                            bytes per face

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "bench/support/CrossProductFloor.h"
#include "bench/support/PartsFlag.h"
#include "tests/support/Shapes.h"
#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"
#include "filters/MedianFilter.h"
#include "filters/MedianFilterPlain.h"
#include "geometry/Vector.h"
#include "mesh/MeshAdjacent.h"

namespace {

using Clock = std::chrono::steady_clock;

// One prepared mesh per kind and size, shared by every benchmark of that kind
// and size: the working copy of a loaded mesh, as the viewer filters it.
struct Prepared {
    CMeshAdjacent loaded;
    CMeshAdjacent mesh;
};

using benchfloor::Floor;
using benchfloor::TimeFloor;

enum Kind { kTorus = 0, kShuffled = 1, kSubdivided = 2, kFan = 3, kZShuffled = 4, kZSubdivided = 5 };

shapes::Shape Fan(int faces)
{
    shapes::Shape s;
    s.xyz = {0.0f, 0.0f, 0.5f};
    for (int k = 0; k < faces; ++k) {
        const float a = 6.2831853f * float(k) / float(faces);
        s.xyz.insert(s.xyz.end(), {std::cos(a), std::sin(a), 0.0f});
        s.tri.insert(s.tri.end(), {0u, uint32_t(1 + k), uint32_t(1 + (k + 1) % faces)});
    }
    return s;
}

shapes::Shape MakeShape(int kind, int faces)
{
    switch (kind) {
    case kFan: return Fan(faces);
    case kShuffled: return shapes::Shuffled(shapes::TorusWithFaces(faces), 7);
    case kSubdivided: return shapes::Subdivided(faces, 7);
    case kZShuffled: return shapes::ZOrdered(shapes::Shuffled(shapes::TorusWithFaces(faces), 7));
    case kZSubdivided: return shapes::ZOrdered(shapes::Subdivided(faces, 7));
    default: return shapes::TorusWithFaces(faces);
    }
}

Prepared& Get(int faces, int kind)
{
    static std::map<std::pair<int, int>, std::unique_ptr<Prepared>> cache;
    auto& slot = cache[{kind, faces}];
    if (!slot) {
        slot.reset(new Prepared);
        CMeshAdjacent& l = slot->loaded;
        const shapes::Shape s = MakeShape(kind, faces);
        shapes::ToArrays(s, &l.nPoints, &l.pPoints, &l.nFaces, &l.pFaces);
        l.BuildAdjacency();
        l.ComputeNormals();
        CMeshAdjacent& m = slot->mesh;
        m = l;
        m.Noise(0.01f);
    }
    return *slot;
}

// Times passes of op over the prepared mesh and reports them: seconds per
// million faces and the ratios to the floor, timed first on the same mesh.
class Passes {
public:
    explicit Passes(benchmark::State& state)
        : state_(state),
          p_(Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))),
          floor_(TimeFloor(p_.mesh))
    {
    }

    Prepared& Mesh() { return p_; }

    void Add(double seconds)
    {
        state_.SetIterationTime(seconds);
        total_ += seconds;
        best_ = std::min(best_, seconds);
        ++passes_;
    }

    ~Passes()
    {
        if (passes_ == 0) return;
        const double perPass = total_ / static_cast<double>(passes_);
        const double mfaces = p_.mesh.nFaces / 1e6;
        state_.counters["s_per_Mface"] = perPass / mfaces;
        state_.counters["best_s_per_Mface"] = best_ / mfaces;
        state_.counters["floor_s_per_Mface"] = floor_ / mfaces;
        state_.counters["x_floor"] = perPass / floor_;
        state_.counters["x_floor_best"] = best_ / floor_;
        state_.counters["faces"] = p_.mesh.nFaces;
        state_.counters["parts"] = static_cast<double>(MaxParallelParts());
    }

private:
    benchmark::State& state_;
    Prepared& p_;
    double floor_;
    double total_ = 0.0, best_ = 1e30;
    int64_t passes_ = 0;
};

template <class Op>
void Run(benchmark::State& state, Op op)
{
    Passes passes(state);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op(passes.Mesh());
        passes.Add(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

void BM_Floor(benchmark::State& state)
{
    Run(state, [](Prepared& p) { Floor(p.mesh); });
}

void BM_ComputeNormals(benchmark::State& state)
{
    Run(state, [](Prepared& p) { p.mesh.ComputeNormals(); });
}

void BM_Noise(benchmark::State& state)
{
    // Each call moves the points outwards a little; the cost does not depend on it.
    Run(state, [](Prepared& p) { p.mesh.Noise(1e-6f); });
}

void BM_AdjacencyBuild(benchmark::State& state)
{
    Run(state, [](Prepared& p) { p.mesh.BuildAdjacency(); });
}

// Passes after the first, which gathers and keeps the candidate lists (timed
// on its own below): one untimed pass first, so that a size run only a few
// times is not measured on its first pass.
void MedianPasses(benchmark::State& state, bool weighted)
{
    MedianFilter(&Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).mesh, weighted);
    Run(state, [weighted](Prepared& p) { MedianFilter(&p.mesh, weighted); });
}

void BM_MedianPlain(benchmark::State& state)
{
    MedianPasses(state, false);
}

void BM_MedianWeighted(benchmark::State& state)
{
    MedianPasses(state, true);
}

// The first pass on a fresh copy, which also gathers and keeps every face's
// candidates; the copy itself is not timed.
void BM_MedianFirstPass(benchmark::State& state)
{
    Passes passes(state);
    for (auto _ : state) {
        CMeshAdjacent copy(passes.Mesh().mesh);
        const auto t0 = Clock::now();
        MedianFilter(&copy, false);
        passes.Add(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}

// The normal stage alone, the part that gathers and selects the candidates.
void BM_MedianNormalsOnly(benchmark::State& state)
{
    Run(state, [](Prepared& p) { MedianFilterNormals(&p.mesh, false); });
}

void BM_Laplacian(benchmark::State& state)
{
    // Passes of lambda 0 cost the same as any other and leave the torus as is.
    Run(state, [](Prepared& p) { LaplacianFilter(&p.mesh, 0.0f); });
}

// The plain paths, the filters as they read (filters/MedianFilterPlain.h,
// filters/LaplacianPlain.h): measured beside the fast ones, never tuned.
void BM_MedianFilterPlain(benchmark::State& state)
{
    Run(state, [](Prepared& p) { MedianFilterPlain(&p.mesh, false); });
}

void BM_LaplacianFilterPlain(benchmark::State& state)
{
    Run(state, [](Prepared& p) { LaplacianFilterPlain(&p.mesh, 0.0f); });
}

// Passes on one path of the median's normal stage, forced (third argument:
// its place in kMedianPaths); the first-pass paths (Build...) build the
// lists again every pass. One untimed pass first, as for MedianPasses.
void BM_MedianPath(benchmark::State& state)
{
    const MedianPath path = kMedianPaths[state.range(2)];
    state.SetLabel(MedianPathName(path));
    MedianFilter(&Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))).mesh, false, path);
    Run(state, [path](Prepared& p) { MedianFilter(&p.mesh, false, path); });
}

std::size_t MeshBytes(const CMesh& m)
{
    std::size_t b = std::size_t(m.nPoints) * sizeof(POINT_PLY) + std::size_t(m.nFaces) * sizeof(FACE_PLY);
    for (int i = 0; i < m.nFaces; ++i) b += m.pFaces[i].nVertex * sizeof(uint32_t);
    return b;
}

std::size_t AdjacencyBytes(const CMeshAdjacent& m)
{
    std::size_t b = (std::size_t(m.nFaces) + 1 + 2 * (std::size_t(m.nPoints) + 1)) * sizeof(uint32_t);
    if (m.Lists().pointOrder) b += std::size_t(m.nPoints) * sizeof(uint32_t);
    for (int f = 0; f < m.nFaces; ++f) b += m.PolygonAdj(f).lPolygons.size() * sizeof(uint32_t);
    for (int v = 0; v < m.nPoints; ++v)
        b += (m.VertexAdj(v).lPolygons.size() + m.VertexAdj(v).lVertices.size()) * sizeof(uint32_t);
    return b;
}

// The deep copy against fresh blocks of the same bytes filled by memcpy.
void BM_CopyMesh(benchmark::State& state)
{
    Prepared& p = Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CMesh target;
    Run(state, [&target](Prepared& q) { target = static_cast<const CMesh&>(q.loaded); });
    state.counters["bytes"] = static_cast<double>(MeshBytes(p.mesh));
}

void BM_CopyMeshAdjacent(benchmark::State& state)
{
    Prepared& p = Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CMeshAdjacent target;
    Run(state, [&target](Prepared& q) { target = q.loaded; });
    state.counters["bytes"] = static_cast<double>(MeshBytes(p.mesh) + AdjacencyBytes(p.mesh));
}

void MemcpyBaseline(benchmark::State& state, bool withAdjacency)
{
    Prepared& p = Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::size_t bytes = MeshBytes(p.mesh) + (withAdjacency ? AdjacencyBytes(p.mesh) : 0);
    char* source = static_cast<char*>(std::malloc(bytes));
    std::memset(source, 1, bytes);
    char* target = nullptr;
    Run(state, [&](Prepared&) {
        // Like the copy: give back the previous blocks, take fresh ones, fill them.
        std::free(target);
        target = static_cast<char*>(std::malloc(bytes));
        std::memcpy(target, source, bytes);
        benchmark::DoNotOptimize(target);
    });
    std::free(target);
    std::free(source);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MemcpyMeshBytes(benchmark::State& state)
{
    MemcpyBaseline(state, false);
}

void BM_MemcpyMeshAdjacentBytes(benchmark::State& state)
{
    MemcpyBaseline(state, true);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"faces", "kind"});
    for (int n : {50000, 100000, 1000000, 3000000})
        for (int kind : {kTorus, kShuffled, kSubdivided, kZShuffled, kZSubdivided}) b->Args({n, kind});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Floor)->Apply(Sizes);
BENCHMARK(BM_ComputeNormals)->Apply(Sizes);
BENCHMARK(BM_Noise)->Apply(Sizes);
BENCHMARK(BM_AdjacencyBuild)->Apply(Sizes);
BENCHMARK(BM_AdjacencyBuild)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"faces", "kind"});
    for (int n : {100000, 1000000, 3000000}) b->Args({n, kFan});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
});
BENCHMARK(BM_MedianPlain)->Apply(Sizes);
BENCHMARK(BM_MedianWeighted)->Apply(Sizes);
BENCHMARK(BM_MedianNormalsOnly)->Apply(Sizes);
BENCHMARK(BM_MedianFirstPass)->Apply(Sizes);
BENCHMARK(BM_Laplacian)->Apply(Sizes);
BENCHMARK(BM_MedianFilterPlain)->Apply(Sizes);
BENCHMARK(BM_LaplacianFilterPlain)->Apply(Sizes);
BENCHMARK(BM_MedianPath)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"faces", "kind", "path"});
    for (int kind : {kTorus, kShuffled})
        for (int path = 0; path < int(sizeof kMedianPaths / sizeof kMedianPaths[0]); ++path) b->Args({1000000, kind, path});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
});
BENCHMARK(BM_CopyMesh)->Apply(Sizes);
BENCHMARK(BM_MemcpyMeshBytes)->Apply(Sizes);
BENCHMARK(BM_CopyMeshAdjacent)->Apply(Sizes);
BENCHMARK(BM_MemcpyMeshAdjacentBytes)->Apply(Sizes);

// The viewer's state after start-up: the loaded mesh with its adjacency and
// its working copy, then one pass of each filter on the copy, which keeps the
// median candidates from then on.
int MemoryReport(int faces, int kind)
{
    CMeshAdjacent* mesh = new CMeshAdjacent;
    {
        const shapes::Shape s = MakeShape(kind, faces);
        shapes::ToArrays(s, &mesh->nPoints, &mesh->pPoints, &mesh->nFaces, &mesh->pFaces);
    }
    mesh->BuildAdjacency();
    mesh->Normalisation(1.0f);
    mesh->ComputeNormals();
    CMeshAdjacent* copy = new CMeshAdjacent;
    *copy = *mesh;
    const struct mallinfo2 settled = mallinfo2();
    copy->Noise(0.02f);
    // The normal stage alone gathers and keeps the candidates; the full pass
    // adds the vertex stage's block, also kept.
    MedianFilterNormals(copy, true);
    const struct mallinfo2 cached = mallinfo2();
    MedianFilter(copy, true);
    MedianFilter(copy, false);
    LaplacianFilter(copy, 0.1f);
    const struct mallinfo2 filtered = mallinfo2();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double mib = 1024.0 * 1024.0;
    const char* names[] = {"torus", "shuffled torus", "subdivided torus", "fan", "z-ordered shuffled torus", "z-ordered subdivided torus"};
    std::printf("%s: faces %d, points %d\n", names[kind], mesh->nFaces, mesh->nPoints);
    std::printf("heap in use, two meshes with adjacency: %.1f MiB\n",
                (settled.uordblks + settled.hblkhd) / mib);
    std::printf("heap in use, two meshes with adjacency and the copy's cached candidates: %.1f MiB\n",
                (cached.uordblks + cached.hblkhd) / mib);
    std::printf("heap in use after noise and the filters (vertex-stage block kept too): %.1f MiB\n",
                (filtered.uordblks + filtered.hblkhd) / mib);
    std::printf("peak resident set, including noise and the filters: %.1f MiB\n",
                usage.ru_maxrss / 1024.0);
    delete copy;
    delete mesh;
    return 0;
}

int WriteMesh(int faces, int kind, const char* path)
{
    const shapes::Shape s = MakeShape(kind, faces);
    if (!shapes::Write(s, path, PlyWriteFormat::BinaryLittleEndian)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %d faces, %d points\n", path, s.Faces(), s.Points());
    return 0;
}

// The whole process's peak, the reader's and the build's scratch included:
// what a user of the viewer or torvane-batch pays for the original alone.
// The read and the build are taken one after the other, as CMeshAdjacent's
// Load takes them, so that the peak of each shows.
double PeakBytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024.0;
}

int LoadReport(const char* path)
{
    CMeshAdjacent mesh;
    mesh.CMesh::Load(path);
    if (!mesh.pFaces) return 1;
    const double read = PeakBytes();
    mesh.BuildAdjacency();
    const double built = PeakBytes();
    const struct mallinfo2 kept = mallinfo2();
    const double mib = 1024.0 * 1024.0, faces = mesh.nFaces;
    const double heap = double(kept.uordblks + kept.hblkhd);
    std::printf("faces %d, points %d\n", mesh.nFaces, mesh.nPoints);
    std::printf("heap kept, the mesh with adjacency: %.1f MiB, %.1f B/face (mesh %.1f, lists %.1f)\n", heap / mib,
                heap / faces, MeshBytes(mesh) / faces, AdjacencyBytes(mesh) / faces);
    std::printf("peak resident after the read: %.1f MiB, %.1f B/face\n", read / mib, read / faces);
    std::printf("peak resident, load + adjacency: %.1f MiB, %.1f B/face\n", built / mib, built / faces);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--memory") == 0)
        return MemoryReport(argc >= 3 ? std::atoi(argv[2]) : 1000000,
                            argc >= 4 ? std::min(std::max(std::atoi(argv[3]), 0), 5) : kSubdivided);
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0)
        return WriteMesh(std::atoi(argv[2]), std::min(std::max(std::atoi(argv[3]), 0), 5), argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return LoadReport(argv[2]);
    if (!benchparts::TakePartsFlag(&argc, argv)) {
        std::fprintf(stderr, "--parts takes a whole number from 1 up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Gaussian noise (filters/GaussNoise.h) on a million points, a shuffled torus of
// two million faces: along the normals (third argument 0) or in random
// directions (1), the normals recomputed after each.
#include "filters/GaussNoise.h"

namespace {

void BM_GaussNoise(benchmark::State& state)
{
    GaussNoise params;
    params.sigma = 1e-6f;
    params.direction = state.range(2) ? NoiseDirection::Random : NoiseDirection::Normal;
    Run(state, [&params](Prepared& p) { AddGaussNoise(&p.mesh, params); });
}

BENCHMARK(BM_GaussNoise)
    ->ArgNames({"faces", "kind", "random"})
    ->Args({2000000, kShuffled, 0})
    ->Args({2000000, kShuffled, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
