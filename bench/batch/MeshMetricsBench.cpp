// Cost of the --metrics comparison, reported per million faces.
#include <benchmark/benchmark.h>

#include "batch/MeshMetrics.h"
#include "tests/support/Shapes.h"

namespace {

void BM_CompareMeshes(benchmark::State& state)
{
    CMesh original;
    shapes::ToArrays(shapes::TorusWithFaces(static_cast<int>(state.range(0))), &original.nPoints,
                     &original.pPoints, &original.nFaces, &original.pFaces);
    original.ComputeNormals();
    CMesh working(original);
    working.FlipNormals();
    for (int i = 0; i < working.nPoints; i += 3) working.pPoints[i].x += 1e-3f;

    MeshMetrics m;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompareMeshes(original, working, &m));
        benchmark::ClobberMemory();
    }
    state.counters["faces"] = original.nFaces;
    state.counters["s_per_Mface"] = benchmark::Counter(
        original.nFaces / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompareMeshes)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
