// Costs of torvane-batch's own work, per million faces: the --metrics
// comparison, one --series record against one median pass (what --every 1
// adds to a run), and one --snapshot picture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/MetricsSeries.h"
#include "batch/Snapshot.h"
#include "filters/MedianFilter.h"
#include "measure/MeshMetrics.h"
#include "mesh/MeshAdjacent.h"
#include "tests/support/Shapes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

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

// A mesh as files have them: subdivided (irregular valence), shuffled,
// loaded and normalised as the viewer does, then noised.
struct Run {
    CMesh original;
    CMeshAdjacent working;
};

Run& Prepared(int faces)
{
    static std::unique_ptr<Run> run;
    if (!run || run->working.nFaces < faces) {
        run.reset(new Run);
        CMeshAdjacent& w = run->working;
        const shapes::Shape s = shapes::Shuffled(shapes::Subdivided(faces, 11), 5);
        shapes::ToArrays(s, &w.nPoints, &w.pPoints, &w.nFaces, &w.pFaces);
        w.BuildAdjacency();
        w.Normalisation(1.0f);
        w.ComputeNormals();
        run->original = w;
        w.Noise(0.02f);
        MedianFilter(&w, false);  // the candidates are gathered once per run
    }
    return *run;
}

// Each iteration: one median pass, then the series record that --every 1
// takes after it, timed apart. x_median is the record's cost in passes.
void BM_SeriesRecordAgainstMedianPass(benchmark::State& state)
{
    Run& run = Prepared(static_cast<int>(state.range(0)));
    FILE* sink = std::fopen("/dev/null", "w");
    MetricsSeries series(run.original, SeriesFormat::Csv, sink);
    double median = 0.0, record = 0.0;
    long long pass = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        MedianFilter(&run.working, false);
        median += Seconds(t0);
        t0 = Clock::now();
        benchmark::DoNotOptimize(series.Record(run.working, ++pass, "median"));
        record += Seconds(t0);
    }
    std::fclose(sink);
    const double mfaces = run.working.nFaces / 1e6, n = static_cast<double>(pass);
    state.counters["faces"] = run.working.nFaces;
    state.counters["median_s_per_Mface"] = median / n / mfaces;
    state.counters["record_s_per_Mface"] = record / n / mfaces;
    state.counters["x_median"] = record / median;
}
BENCHMARK(BM_SeriesRecordAgainstMedianPass)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One 800x600 picture of the working copy, context and read-back included.
void BM_Snapshot(benchmark::State& state)
{
    Run& run = Prepared(static_cast<int>(state.range(0)));
    const SnapshotView view;
    std::vector<unsigned char> rgb;
    std::string error;
    double seconds = 0.0;
    long long shots = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (!RenderSnapshot(run.working, view, &rgb, &error)) state.SkipWithError(error.c_str());
        seconds += Seconds(t0);
        ++shots;
    }
    state.counters["faces"] = run.working.nFaces;
    state.counters["s_per_Mface"] = seconds / static_cast<double>(shots) / (run.working.nFaces / 1e6);
}
BENCHMARK(BM_Snapshot)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
