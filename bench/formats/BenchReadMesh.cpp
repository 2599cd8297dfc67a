// ReadMesh on meshes of 1M triangles in the order real files have (a
// shuffled torus; a subdivided one of irregular valence) written as OBJ, OFF
// and binary STL, against two floors over the same files: fread of the whole
// file, and std::from_chars over every number of the text (keywords passed
// over). The OBJ files are also loaded with Debian's tinyobjloader
// (tinyobj::LoadObj: positions and index lists into its own vectors, no
// normals, no checks), the library the reader would otherwise have used.
// The ratios to the floors are reported as counters of the ReadMesh runs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <tiny_obj_loader.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "formats/ReadMesh.h"
#include "tests/formats/MeshText.h"
#include "tests/support/Shapes.h"

#include "bench/support/FileBench.h"

namespace {

using filebench::Best;
using filebench::Silence;
using filebench::TempDir;


enum Mesh { SHUFFLED, SUBDIVIDED };
const char* const kMeshNames[] = {"shuffled", "subdivided"};
enum Form { OBJ, OFF, STL };
const char* const kFormNames[] = {"obj", "off", "stl"};

struct Sample {
    std::string path;
    size_t bytes = 0;
    int faces = 0;
};

std::map<std::tuple<int, int>, Sample>& Cache()
{
    static std::map<std::tuple<int, int>, Sample> cache;
    return cache;
}

// One file per mesh and form, written once per run.
const Sample& Get(Mesh mesh, Form form)
{
    auto& cache = Cache();
    const auto key = std::make_tuple(static_cast<int>(mesh), static_cast<int>(form));
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const shapes::Shape s =
        mesh == SHUFFLED ? shapes::Shuffled(shapes::TorusWithFaces(1000000), 1) : shapes::Subdivided(1000000, 1);
    const std::string bytes = form == OBJ ? meshtext::Obj(s) : form == OFF ? meshtext::Off(s) : meshtext::StlBinary(s);
    Sample sample;
    sample.path = TempDir() + "torvane_bench_" + kMeshNames[mesh] + "_" + std::to_string(getpid()) + "." + kFormNames[form];
    FILE* f = std::fopen(sample.path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", sample.path.c_str());
        std::exit(1);
    }
    sample.bytes = bytes.size();
    sample.faces = s.Faces();
    return cache.emplace(key, sample).first->second;
}

const Sample& Get(benchmark::State& state, Form form)
{
    const Mesh mesh = static_cast<Mesh>(state.range(0));
    state.SetLabel(std::string(kMeshNames[mesh]) + " " + kFormNames[form]);
    return Get(mesh, form);
}

void RemoveSamples()
{
    for (const auto& entry : Cache()) std::remove(entry.second.path.c_str());
}

bool Blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Every number of a text file through from_chars as a float; words that
// start with a letter ("v", "f", "OFF") are passed over.
void FromChars(const std::string& data)
{
    const char* p = data.data();
    const char* end = p + data.size();
    float sum = 0;
    while (p < end) {
        while (p < end && Blank(*p)) ++p;
        if (p == end) break;
        if ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z') {
            while (p < end && !Blank(*p)) ++p;
            continue;
        }
        float v;
        p = std::from_chars(p, end, v).ptr;
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
}

struct Floors {
    double fread = 0, fromChars = 0;
};

const Floors& FloorsOf(const Sample& s, bool text)
{
    static std::map<std::string, Floors> cache;
    auto it = cache.find(s.path);
    if (it != cache.end()) return it->second;
    Floors fl;
    std::vector<char> buffer(s.bytes + 1);
    fl.fread = Best([&] { filebench::FreadInto(s.path, &buffer); });
    if (text) {
        const std::string data = filebench::ReadAll(s.path, s.bytes);
        fl.fromChars = Best([&] { FromChars(data); });
    }
    return cache.emplace(s.path, fl).first->second;
}

void BM_ReadMesh(benchmark::State& state, Form form)
{
    const Sample& s = Get(state, form);
    const bool text = form != STL;
    const Floors& floors = FloorsOf(s, text);
    Silence quiet;
    double best = 1e30;
    for (auto _ : state) {
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadMesh(s.path.c_str(), &nPoints, &points, &nFaces, &faces));
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
        state.PauseTiming();
        PLY_FreeArrays(nFaces, points, faces);
        state.ResumeTiming();
    }
    filebench::Counters(state, s.bytes, s.faces);
    // Best against best: other work on the machine only ever adds time.
    state.counters["x_fread"] = best / floors.fread;
    if (text) state.counters["x_from_chars"] = best / floors.fromChars;
}

void BM_TinyObjLoader(benchmark::State& state)
{
    const Sample& s = Get(state, OBJ);
    const Floors& floors = FloorsOf(s, true);
    double best = 1e30;
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, s.path.c_str(), nullptr, false);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
        if (!ok) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(attrib.vertices.data());
        state.PauseTiming();
        attrib = tinyobj::attrib_t();
        shapes.clear();
        state.ResumeTiming();
    }
    filebench::Counters(state, s.bytes, s.faces);
    state.counters["x_fread"] = best / floors.fread;
    state.counters["x_from_chars"] = best / floors.fromChars;
}

void BM_FromCharsFloor(benchmark::State& state, Form form)
{
    const Sample& s = Get(state, form);
    const std::string data = filebench::ReadAll(s.path, s.bytes);
    for (auto _ : state) FromChars(data);
    filebench::Counters(state, s.bytes, s.faces);
}

void BM_FreadFloor(benchmark::State& state, Form form)
{
    const Sample& s = Get(state, form);
    std::vector<char> buffer(s.bytes + 1);
    for (auto _ : state) filebench::FreadInto(s.path, &buffer);
    filebench::Counters(state, s.bytes, s.faces);
}

void Meshes(benchmark::internal::Benchmark* b) { b->Arg(SHUFFLED)->Arg(SUBDIVIDED)->Unit(benchmark::kMillisecond); }

BENCHMARK_CAPTURE(BM_ReadMesh, obj, OBJ)->Apply(Meshes);
BENCHMARK(BM_TinyObjLoader)->Apply(Meshes);
BENCHMARK_CAPTURE(BM_FromCharsFloor, obj, OBJ)->Apply(Meshes);
BENCHMARK_CAPTURE(BM_ReadMesh, off, OFF)->Apply(Meshes);
BENCHMARK_CAPTURE(BM_FromCharsFloor, off, OFF)->Apply(Meshes);
BENCHMARK_CAPTURE(BM_ReadMesh, stl, STL)->Apply(Meshes);
BENCHMARK_CAPTURE(BM_FreadFloor, stl, STL)->Apply(Meshes);

} // namespace

int main(int argc, char** argv)
{
    // Every large block straight from the system and back to it on free, so
    // that each run meets fresh memory as a program's one load does.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveSamples();
    return 0;
}
