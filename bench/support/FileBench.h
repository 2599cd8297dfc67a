#ifndef TORVANE_BENCH_SUPPORT_FILEBENCH_H
#define TORVANE_BENCH_SUPPORT_FILEBENCH_H

// What the file readers' benchmarks share: where sample files go, a quiet
// standard output while the timed calls print their reports, the counters
// per million faces, and the floors' building blocks.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace filebench {

inline std::string TempDir()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/";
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
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    int saved;
};

inline void Counters(benchmark::State& state, size_t bytes, int faces)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["s_per_Mface"] = benchmark::Counter(static_cast<double>(state.iterations()) * faces / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["faces"] = faces;
}

inline std::string ReadAll(const std::string& path, size_t bytes)
{
    std::string data(bytes, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(&data[0], 1, bytes, f) != bytes) std::abort();
    std::fclose(f);
    return data;
}

inline void FreadInto(const std::string& path, std::vector<char>* buffer)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t n = std::fread(buffer->data(), 1, buffer->size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
}

// Best of a few runs, in seconds.
template <typename F>
double Best(F f)
{
    double best = 1e30;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (t < best) best = t;
    }
    return best;
}

} // namespace filebench

#endif
