// Costs of the baseline filters (filters/), in seconds per million faces,
// beside the floor of bench/mesh: one cross product and one normalisation
// per face over the same mesh, its best pass timed right before each
// benchmark. x_floor is the mean pass against it, x_floor_best the best pass.
// The median filter and the Laplacian step run here too, for comparison on
// the same meshes in the same spell.
//
// Every figure comes for these meshes side by side (the second argument):
//   1 shuffled    a torus, points and faces in random order, as a file
//                 renumbered by some tool has them;
//   2 subdivided  a subdivided torus with random edge flips, valence 3 to
//                 12 and more, new points appended level by level;
//   4 z-shuffled, 5 z-subdivided  the same two renumbered along a Z-order
//                 curve: what the file's order costs is the ratio.
//
//   bench_filters [--parts N] [benchmark flags]   N: the most parts work is
//                                                 split into (1: one thread)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "filters/BilateralFilter.h"
#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"
#include "filters/MeanFilter.h"
#include "filters/MedianFilter.h"
#include "filters/TaubinFilter.h"
#include "filters/VertexStage.h"
#include "geometry/Vector.h"
#include "mesh/MeshAdjacent.h"
#include "bench/support/CrossProductFloor.h"
#include "bench/support/PartsFlag.h"
#include "tests/support/Shapes.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchfloor::Floor;
using benchfloor::TimeFloor;

enum Kind { kShuffled = 1, kSubdivided = 2, kZShuffled = 4, kZSubdivided = 5 };

shapes::Shape MakeShape(int kind, int faces)
{
    switch (kind) {
    case kShuffled: return shapes::Shuffled(shapes::TorusWithFaces(faces), 7);
    case kZShuffled: return shapes::ZOrdered(shapes::Shuffled(shapes::TorusWithFaces(faces), 7));
    case kZSubdivided: return shapes::ZOrdered(shapes::Subdivided(faces, 7));
    default: return shapes::Subdivided(faces, 7);
    }
}

// The working copy of a loaded mesh with a little noise, as the viewer
// filters it; one per kind and size, shared by the benchmarks.
CMeshAdjacent& Get(int faces, int kind)
{
    static std::map<std::pair<int, int>, std::unique_ptr<CMeshAdjacent>> cache;
    auto& slot = cache[{kind, faces}];
    if (!slot) {
        slot.reset(new CMeshAdjacent);
        CMeshAdjacent& m = *slot;
        const shapes::Shape s = MakeShape(kind, faces);
        shapes::ToArrays(s, &m.nPoints, &m.pPoints, &m.nFaces, &m.pFaces);
        m.BuildAdjacency();
        m.ComputeNormals();
        m.Noise(0.01f);
    }
    return *slot;
}

// Times passes of op over the prepared mesh and reports seconds per million
// faces and the ratios to the floor, timed first on the same mesh.
// With fresh set, each pass runs on a copy of the prepared mesh that starts
// without the neighbourhoods a filter keeps (a first pass); the copy itself
// is not timed.
template <class Op>
void Run(benchmark::State& state, Op op, bool fresh = false)
{
    CMeshAdjacent& mesh = Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double floor = TimeFloor(mesh);
    double total = 0.0, best = 1e30;
    int64_t passes = 0;
    for (auto _ : state) {
        std::unique_ptr<CMeshAdjacent> copy(fresh ? new CMeshAdjacent(mesh) : nullptr);
        const auto t0 = Clock::now();
        op(fresh ? *copy : mesh);
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(dt);
        total += dt;
        best = std::min(best, dt);
        ++passes;
    }
    if (passes == 0) return;
    const double perPass = total / static_cast<double>(passes);
    const double mfaces = mesh.nFaces / 1e6;
    state.counters["s_per_Mface"] = perPass / mfaces;
    state.counters["best_s_per_Mface"] = best / mfaces;
    state.counters["floor_s_per_Mface"] = floor / mfaces;
    state.counters["x_floor"] = perPass / floor;
    state.counters["x_floor_best"] = best / floor;
    state.counters["faces"] = mesh.nFaces;
    state.counters["parts"] = static_cast<double>(MaxParallelParts());
}

void BM_Floor(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { Floor(m); });
}

// The filters' own cost does not depend on how far the mesh is smoothed;
// every benchmark keeps filtering the same copy.
void BM_Mean(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { MeanFilter(&m); });
}

void BM_MeanFirstPass(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { MeanFilter(&m); }, true);
}

void BM_MeanPlain(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { MeanFilterPlain(&m); });
}

void BM_Bilateral(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { BilateralFilter(&m); });
}

void BM_BilateralFirstPass(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { BilateralFilter(&m); }, true);
}

void BM_BilateralPlain(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { BilateralFilterPlain(&m); });
}

// Taubin's pair of steps keeps the torus's size, pass after pass.
void BM_Taubin(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { TaubinFilter(&m); });
}

void BM_TaubinPlain(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { TaubinFilterPlain(&m); });
}

void BM_VertexStage(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { VertexStage(&m); });
}

void BM_VertexStagePlain(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { VertexStagePlain(&m); });
}

// For comparison: the median after its first pass (which keeps its
// candidate lists), and one Laplacian step.
void BM_Median(benchmark::State& state)
{
    MedianFilter(&Get(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), false);
    Run(state, [](CMeshAdjacent& m) { MedianFilter(&m, false); });
}

// The first pass, which gathers the lists while it filters.
void BM_MedianFirstPass(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { MedianFilter(&m, false); }, true);
}

void BM_Laplacian(benchmark::State& state)
{
    Run(state, [](CMeshAdjacent& m) { LaplacianFilter(&m, 0.0f); });
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"faces", "kind"});
    for (int n : {50000, 100000, 1000000, 3000000})
        for (int kind : {kShuffled, kSubdivided, kZShuffled, kZSubdivided}) b->Args({n, kind});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Floor)->Apply(Sizes);
BENCHMARK(BM_Mean)->Apply(Sizes);
BENCHMARK(BM_MeanFirstPass)->Apply(Sizes);
BENCHMARK(BM_Bilateral)->Apply(Sizes);
BENCHMARK(BM_BilateralFirstPass)->Apply(Sizes);
BENCHMARK(BM_Taubin)->Apply(Sizes);
BENCHMARK(BM_VertexStage)->Apply(Sizes);
BENCHMARK(BM_Median)->Apply(Sizes);
BENCHMARK(BM_MedianFirstPass)->Apply(Sizes);
BENCHMARK(BM_Laplacian)->Apply(Sizes);
BENCHMARK(BM_MeanPlain)->Apply(Sizes);
BENCHMARK(BM_BilateralPlain)->Apply(Sizes);
BENCHMARK(BM_TaubinPlain)->Apply(Sizes);
BENCHMARK(BM_VertexStagePlain)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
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
