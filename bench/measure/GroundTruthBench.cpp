// Ground-truth measures per million faces on meshes in the order files have
// them (subdivided tori of irregular valence, shuffled), the result a copy
// whose points moved by up to a tenth of an edge along each axis: the GT's
// preparation (orders, normals, feature faces, l_e, its index), one Measure
// (the result's index, both directions of queries, every figure), the two
// together, the index build and the queries alone, and against them the
// floor the goal is set by: ReadPly of both meshes from binary files, as
// torvane-batch loads them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "measure/FaceFan.h"
#include "measure/FeatureFaces.h"
#include "measure/GroundTruth.h"
#include "measure/PointStars.h"
#include "measure/SpatialOrder.h"
#include "measure/SurfaceIndex.h"
#include "ply/writePLY.h"
#include "tests/support/Shapes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pair {
    std::vector<POINT_PLY> gtPoints, resultPoints;
    std::vector<uint32_t> corners;
    std::vector<FACE_PLY> faces;
    std::string gtPath, resultPath;

    MeshView Gt() const { return {static_cast<int>(gtPoints.size()), gtPoints.data(), static_cast<int>(faces.size()), faces.data()}; }
    MeshView Result() const
    {
        return {static_cast<int>(resultPoints.size()), resultPoints.data(), static_cast<int>(faces.size()), faces.data()};
    }
    ~Pair()
    {
        if (!gtPath.empty()) std::remove(gtPath.c_str());
        if (!resultPath.empty()) std::remove(resultPath.c_str());
    }
};

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/";
}

// One pair per size, made once per run.
const Pair& Get(int faces)
{
    static std::map<int, std::unique_ptr<Pair>> cache;
    auto& slot = cache[faces];
    if (slot) return *slot;
    slot.reset(new Pair);
    Pair& p = *slot;
    const shapes::Shape s = shapes::Shuffled(shapes::Subdivided(faces, 1), 2);
    for (int i = 0; i < s.Points(); ++i) {
        POINT_PLY q{};
        q.x = s.xyz[3 * i];
        q.y = s.xyz[3 * i + 1];
        q.z = s.xyz[3 * i + 2];
        p.gtPoints.push_back(q);
    }
    p.corners = s.tri;
    p.faces.resize(static_cast<size_t>(s.Faces()));
    for (int f = 0; f < s.Faces(); ++f) {
        p.faces[f].nVertex = 3;
        p.faces[f].pVertex = p.corners.data() + 3 * f;
    }
    const double le = 2 * 3.14159 * 1.35 / std::sqrt(s.Faces() / 6.0);  // about the torus's edge length
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-0.1f * le, 0.1f * le);
    p.resultPoints = p.gtPoints;
    for (POINT_PLY& q : p.resultPoints) {
        q.x += u(random);
        q.y += u(random);
        q.z += u(random);
    }
    const std::string stem = TempDir() + "torvane_bench_gt_" + std::to_string(faces) + "_" + std::to_string(getpid());
    p.gtPath = stem + "_gt.ply";
    p.resultPath = stem + "_result.ply";
    const MeshView g = p.Gt(), r = p.Result();
    if (!PLY_WritePly(p.gtPath.c_str(), g.nPoints, g.points, g.nFaces, g.faces, PlyWriteFormat::BinaryLittleEndian, true) ||
        !PLY_WritePly(p.resultPath.c_str(), r.nPoints, r.points, r.nFaces, r.faces, PlyWriteFormat::BinaryLittleEndian,
                      true)) {
        std::fprintf(stderr, "cannot write %s\n", stem.c_str());
        std::exit(1);
    }
    return p;
}

void PerMface(benchmark::State& state, int faces)
{
    state.counters["faces"] = faces;
    state.counters["s_per_Mface"] = benchmark::Counter(static_cast<double>(state.iterations()) * faces / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PrepareGroundTruth(benchmark::State& state)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GroundTruth truth(p.Gt());
        benchmark::DoNotOptimize(truth.Problem().size());
    }
    PerMface(state, static_cast<int>(p.faces.size()));
}

void BM_Measure(benchmark::State& state)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    const GroundTruth truth(p.Gt());
    GroundTruthMetrics m;
    for (auto _ : state) benchmark::DoNotOptimize(truth.Measure(p.Result(), &m));
    PerMface(state, static_cast<int>(p.faces.size()));
}

// Everything a run with --ground-truth adds for one state: the goal is that
// this costs no more than BM_ReadPlyPair.
void BM_PrepareAndMeasure(benchmark::State& state)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    GroundTruthMetrics m;
    GroundTruthErrors e;
    for (auto _ : state) {
        GroundTruth truth(p.Gt());
        benchmark::DoNotOptimize(truth.Measure(p.Result(), &m, &e));
    }
    PerMface(state, static_cast<int>(p.faces.size()));
}

// The result's points against the GT's index, per query: plain (Z-order,
// each query bounded by the one before) and as GroundTruth asks (GT's order,
// GT's points as anchors). The cost of one query should grow slowly (the
// depth of the tree) with the mesh.
void BM_Queries(benchmark::State& state, bool anchored)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    const MeshView gt = p.Gt();
    const FaceLists lists = ListFaces(gt, FacesInZOrder(gt));
    const std::vector<uint32_t> order = PointsInZOrder(gt.points, gt.nPoints);
    const PointStars stars = StarsOf(lists, gt.nPoints, &order);
    SurfaceIndex index;
    std::string error;
    if (!index.Build(gt.points, lists, &error)) state.SkipWithError(error.c_str());
    std::vector<double> d(p.resultPoints.size());
    double seconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (anchored) index.Distances(p.resultPoints.data(), static_cast<int>(d.size()), d.data(), &order, gt.points, &stars);
        else index.Distances(p.resultPoints.data(), static_cast<int>(d.size()), d.data());
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::ClobberMemory();
    }
    state.counters["queries"] = static_cast<double>(d.size());
    state.counters["ns_per_query"] = seconds / static_cast<double>(state.iterations()) / d.size() * 1e9;
    PerMface(state, static_cast<int>(p.faces.size()));
}

// Two stages of GT's preparation: with the points numbered as the file has
// them, the stars laid out in that order or in the points' Z-order; or, as
// GroundTruth runs them, with the points renumbered in their Z-order.
enum class StarLayout { file, zOrder, renumbered };

void BM_StarsAndFeatures(benchmark::State& state, StarLayout layout)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    const MeshView gt = p.Gt();
    FaceLists lists = ListFaces(gt, FacesInZOrder(gt));
    const std::vector<uint32_t> order = PointsInZOrder(gt.points, gt.nPoints);
    std::vector<Vec3d> normals(lists.Faces());
    for (std::size_t k = 0; k < lists.Faces(); ++k)
        normals[k] = FanShapeOf(gt.points, lists.Of(k), static_cast<int>(lists.Corners(k))).normal;
    if (layout == StarLayout::renumbered) {
        std::vector<uint32_t> rank(order.size());
        for (std::size_t j = 0; j < order.size(); ++j) rank[order[j]] = static_cast<uint32_t>(j);
        for (std::size_t c = 0; c < lists.corners.size(); ++c) lists.corners[c] = rank[lists.corners[c]];
    }
    double starSeconds = 0.0, featureSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const PointStars stars = StarsOf(lists, gt.nPoints, layout == StarLayout::zOrder ? &order : nullptr);
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(FindFeatureFaces(
            lists, stars, normals.data(), 30.0, layout == StarLayout::renumbered ? PointNumbers::spatial : PointNumbers::any));
        starSeconds += std::chrono::duration<double>(t1 - t0).count();
        featureSeconds += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    state.counters["stars_ms"] = starSeconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["features_ms"] = featureSeconds / static_cast<double>(state.iterations()) * 1e3;
    PerMface(state, static_cast<int>(p.faces.size()));
}

// Building the index over the faces in GT's order, as each Measure does for
// a result with GT's faces (no sort).
void BM_BuildIndex(benchmark::State& state)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    const MeshView gt = p.Gt();
    const FaceLists lists = ListFaces(gt, FacesInZOrder(gt));
    SurfaceIndex index;
    std::string error;
    for (auto _ : state)
        if (!index.Build(p.resultPoints.data(), lists, &error)) state.SkipWithError(error.c_str());
    PerMface(state, static_cast<int>(p.faces.size()));
}

// The reader's report goes to /dev/null while the loads run.
class Silence {
public:
    Silence()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~Silence()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_ReadPlyPair(benchmark::State& state)
{
    const Pair& p = Get(static_cast<int>(state.range(0)));
    Silence quiet;
    for (auto _ : state) {
        for (const std::string* path : {&p.gtPath, &p.resultPath}) {
            int nPoints = 0, nFaces = 0;
            POINT_PLY* points = nullptr;
            FACE_PLY* faces = nullptr;
            benchmark::DoNotOptimize(ReadPly(path->c_str(), &nPoints, &points, &nFaces, &faces));
            PLY_FreeArrays(nFaces, points, faces);
        }
    }
    PerMface(state, static_cast<int>(p.faces.size()));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ReadPlyPair)->Apply(Sizes);
BENCHMARK(BM_PrepareAndMeasure)->Apply(Sizes);
BENCHMARK(BM_PrepareGroundTruth)->Apply(Sizes);
BENCHMARK(BM_Measure)->Apply(Sizes);
BENCHMARK(BM_BuildIndex)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StarsAndFeatures, file_layout, StarLayout::file)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StarsAndFeatures, zorder_layout, StarLayout::zOrder)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StarsAndFeatures, renumbered, StarLayout::renumbered)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Queries, plain, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Queries, anchored, true)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
