// ReadPly on generated tori of 10k, 100k and 1M triangles, and on meshes of
// 1M triangles in the order real files have (a shuffled torus; a subdivided
// one of irregular valence), binary and ASCII, against three floors measured on the same files: fread of the whole file;
// fread plus writing the bytes of the records ReadPly hands over (points,
// faces, index lists) into fresh memory, with the same huge-page advice; and
// std::from_chars over every number of the ASCII data section. The ratios
// to the floors are reported as counters of the ReadPly runs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ply/PlyArrays.h"
#include "tests/support/Shapes.h"
#include "ply/readPLY.h"

#include "bench/support/FileBench.h"

namespace {

using filebench::Best;
using filebench::Silence;
using filebench::TempDir;


struct Sample {
    std::string path;
    size_t bytes = 0;
    int points = 0;
    int faces = 0;
    size_t corners = 0;
};

enum Mesh { TORUS, SHUFFLED, SUBDIVIDED };
const char* const kMeshNames[] = {"torus", "shuffled", "subdivided"};

shapes::Shape Make(Mesh mesh, int faces)
{
    switch (mesh) {
    case SHUFFLED: return shapes::Shuffled(shapes::TorusWithFaces(faces), 1);
    case SUBDIVIDED: return shapes::Subdivided(faces, 1);
    default: return shapes::TorusWithFaces(faces);
    }
}

std::map<std::tuple<int, int, bool>, Sample>& Cache()
{
    static std::map<std::tuple<int, int, bool>, Sample> cache;
    return cache;
}

// One file per mesh, size and form, written once per run.
const Sample& Get(Mesh mesh, int faces, bool ascii)
{
    auto& cache = Cache();
    const auto key = std::make_tuple(static_cast<int>(mesh), faces, ascii);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const shapes::Shape s = Make(mesh, faces);
    Sample sample;
    sample.path = TempDir() + "torvane_bench_" + kMeshNames[mesh] + "_" + std::to_string(faces) +
                  (ascii ? "_ascii" : "_binary") + "_" + std::to_string(getpid()) + ".ply";
    if (!shapes::Write(s, sample.path.c_str(), ascii ? PlyWriteFormat::Ascii : PlyWriteFormat::BinaryLittleEndian)) {
        std::fprintf(stderr, "cannot write %s\n", sample.path.c_str());
        std::exit(1);
    }
    FILE* f = std::fopen(sample.path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    sample.bytes = static_cast<size_t>(std::ftell(f));
    std::fclose(f);
    sample.points = s.Points();
    sample.faces = s.Faces();
    sample.corners = s.tri.size();
    return cache.emplace(key, sample).first->second;
}

// The sample of a benchmark's arguments: mesh, faces.
const Sample& Get(benchmark::State& state, bool ascii)
{
    const Mesh mesh = static_cast<Mesh>(state.range(0));
    state.SetLabel(kMeshNames[mesh]);
    return Get(mesh, static_cast<int>(state.range(1)), ascii);
}

void RemoveSamples()
{
    for (const auto& entry : Cache()) std::remove(entry.second.path.c_str());
}

// The bytes ReadPly hands over, written once into fresh blocks taken as the
// reader takes them.
void WriteFreshRecords(const Sample& s)
{
    PLY_ARRAYS a;
    a.points = PLY_AllocPoints(static_cast<size_t>(s.points));
    a.faces = PLY_AllocFaces(static_cast<size_t>(s.faces));
    if (!a.points || !a.faces || !PLY_ReservePool(&a, s.corners)) std::abort();
    std::memset(a.points, 1, static_cast<size_t>(s.points) * sizeof(POINT_PLY));
    std::memset(a.faces, 1, static_cast<size_t>(s.faces) * sizeof(FACE_PLY));
    std::memset(a.pool, 1, s.corners * sizeof(uint32_t));
    benchmark::DoNotOptimize(a.points);
    benchmark::DoNotOptimize(a.faces);
    benchmark::DoNotOptimize(a.pool);
    benchmark::ClobberMemory();
    PLY_FreeOwned(&a, 0);
}

void FromChars(const std::string& data)
{
    const char* begin = data.data() + data.find("end_header") + 11;
    const char* end = data.data() + data.size();
    float sum = 0;
    for (const char* p = begin; p < end;) {
        while (p < end && (*p == ' ' || *p == '\n')) ++p;
        if (p == end) break;
        float v;
        p = std::from_chars(p, end, v).ptr;
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
}

// The floors of one sample, measured once per run.
struct Floors {
    double fread = 0, freadOut = 0, fromChars = 0;
};

const Floors& FloorsOf(const Sample& s, bool ascii)
{
    static std::map<std::string, Floors> cache;
    auto it = cache.find(s.path);
    if (it != cache.end()) return it->second;
    Floors fl;
    std::vector<char> buffer(s.bytes + 1);
    fl.fread = Best([&] { filebench::FreadInto(s.path, &buffer); });
    fl.freadOut = Best([&] {
        filebench::FreadInto(s.path, &buffer);
        WriteFreshRecords(s);
    });
    if (ascii) {
        const std::string data = filebench::ReadAll(s.path, s.bytes);
        fl.fromChars = Best([&] { FromChars(data); });
    }
    return cache.emplace(s.path, fl).first->second;
}

void BM_ReadPly(benchmark::State& state, bool ascii)
{
    const Sample& s = Get(state, ascii);
    const Floors& floors = FloorsOf(s, ascii);
    Silence quiet;
    double best = 1e30;
    for (auto _ : state) {
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadPly(s.path.c_str(), &nPoints, &points, &nFaces, &faces));
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
        state.PauseTiming();
        PLY_FreeArrays(nFaces, points, faces);
        state.ResumeTiming();
    }
    filebench::Counters(state, s.bytes, s.faces);
    // Best against best: other work on the machine only ever adds time.
    state.counters["x_fread"] = best / floors.fread;
    state.counters["x_fread_out"] = best / floors.freadOut;
    if (ascii) state.counters["x_from_chars"] = best / floors.fromChars;
}

void BM_FreadFloor(benchmark::State& state, bool ascii)
{
    const Sample& s = Get(state, ascii);
    std::vector<char> buffer(s.bytes + 1);
    for (auto _ : state) filebench::FreadInto(s.path, &buffer);
    filebench::Counters(state, s.bytes, s.faces);
}

void BM_FreadOutputFloor(benchmark::State& state, bool ascii)
{
    const Sample& s = Get(state, ascii);
    std::vector<char> buffer(s.bytes + 1);
    for (auto _ : state) {
        filebench::FreadInto(s.path, &buffer);
        WriteFreshRecords(s);
    }
    filebench::Counters(state, s.bytes, s.faces);
}

void BM_FromCharsFloor(benchmark::State& state)
{
    const Sample& s = Get(state, true);
    const std::string data = filebench::ReadAll(s.path, s.bytes);
    for (auto _ : state) FromChars(data);
    filebench::Counters(state, s.bytes, s.faces);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int faces : {10000, 100000, 1000000}) b->Args({TORUS, faces});
    b->Args({SHUFFLED, 1000000})->Args({SUBDIVIDED, 1000000})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ReadPly, binary, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FreadFloor, binary, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FreadOutputFloor, binary, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReadPly, ascii, true)->Apply(Sizes);
BENCHMARK(BM_FromCharsFloor)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    // Every large block straight from the system and back to it on free, so
    // that each run meets fresh memory as a program's one load does (the
    // allocator would otherwise keep freed blocks and hand them out again).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveSamples();
    return 0;
}
