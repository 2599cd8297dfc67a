// ReadPly on generated tori of 10k, 100k and 1M triangles, binary and ASCII,
// against two floors measured on the same files: fread of the whole file, and
// std::from_chars over every number of the ASCII data section.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Shapes.h"
#include "ply/readPLY.h"

namespace {

struct Sample {
    std::string path;
    size_t bytes = 0;
    int faces = 0;
};

std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/";
}

// One file per size and form, written once per run.
const Sample& Get(int faces, bool ascii)
{
    static std::map<std::pair<int, bool>, Sample> cache;
    auto it = cache.find({faces, ascii});
    if (it != cache.end()) return it->second;
    const shapes::Shape s = shapes::TorusWithFaces(faces);
    Sample sample;
    sample.path = TempDir() + "torvane_bench_" + std::to_string(faces) + (ascii ? "_ascii" : "_binary") + "_" +
                  std::to_string(getpid()) + ".ply";
    if (!shapes::Write(s, sample.path.c_str(), ascii ? PlyWriteFormat::Ascii : PlyWriteFormat::BinaryLittleEndian)) {
        std::fprintf(stderr, "cannot write %s\n", sample.path.c_str());
        std::exit(1);
    }
    FILE* f = std::fopen(sample.path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    sample.bytes = static_cast<size_t>(std::ftell(f));
    std::fclose(f);
    sample.faces = s.Faces();
    return cache.emplace(std::make_pair(faces, ascii), sample).first->second;
}

void RemoveSamples()
{
    for (int faces : {10000, 100000, 1000000})
        for (bool ascii : {false, true}) std::remove(Get(faces, ascii).path.c_str());
}

// The report goes to /dev/null while the timed calls run.
class Silence {
public:
    Silence()
    {
        std::fflush(stdout);
        saved = dup(1);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~Silence()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }

private:
    int saved;
};

void Counters(benchmark::State& state, const Sample& s)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.bytes));
    state.counters["s_per_Mface"] = benchmark::Counter(static_cast<double>(state.iterations()) * s.faces / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["faces"] = s.faces;
}

std::string ReadAll(const Sample& s)
{
    std::string data(s.bytes, '\0');
    FILE* f = std::fopen(s.path.c_str(), "rb");
    if (!f || std::fread(&data[0], 1, s.bytes, f) != s.bytes) std::abort();
    std::fclose(f);
    return data;
}

void BM_ReadPly(benchmark::State& state, bool ascii)
{
    const Sample& s = Get(static_cast<int>(state.range(0)), ascii);
    Silence quiet;
    for (auto _ : state) {
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        benchmark::DoNotOptimize(ReadPly(s.path.c_str(), &nPoints, &points, &nFaces, &faces));
        state.PauseTiming();
        for (int i = 0; i < nFaces; ++i) std::free(faces[i].pVertex);
        std::free(faces);
        std::free(points);
        state.ResumeTiming();
    }
    Counters(state, s);
}

void BM_FreadFloor(benchmark::State& state, bool ascii)
{
    const Sample& s = Get(static_cast<int>(state.range(0)), ascii);
    std::vector<char> buffer(s.bytes + 1);
    for (auto _ : state) {
        FILE* f = std::fopen(s.path.c_str(), "rb");
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    Counters(state, s);
}

void BM_FromCharsFloor(benchmark::State& state)
{
    const Sample& s = Get(static_cast<int>(state.range(0)), true);
    const std::string data = ReadAll(s);
    const char* begin = data.data() + data.find("end_header") + 11;
    const char* end = data.data() + data.size();
    for (auto _ : state) {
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
    Counters(state, s);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ReadPly, binary, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_FreadFloor, binary, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ReadPly, ascii, true)->Apply(Sizes);
BENCHMARK(BM_FromCharsFloor)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveSamples();
    return 0;
}
