// What a user waits for: start-up to the first frame (reader, adjacency,
// normalisation, normals, the working copy, one drawn frame) against the
// reader alone on the same binary files, and the time of one frame, all in
// seconds per million faces of wall time (the rasteriser runs on threads of
// its own). Draws in a real GLUT window; without a DISPLAY
// the benchmark starts its own Xvfb.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <GL/freeglut.h>

#include "app/Viewer.h"
#include "tests/support/Shapes.h"
#include "ply/readPLY.h"

namespace {

std::string TempPath(int faces)
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/torvane_viewer_bench_" + std::to_string(faces) + "_" +
           std::to_string(getpid()) + ".ply";
}

struct Sample {
    std::string path;
    int faces = 0;
};

std::map<int, Sample>& Samples()
{
    static std::map<int, Sample> cache;
    return cache;
}

const Sample& Get(int faces)
{
    std::map<int, Sample>& cache = Samples();
    auto it = cache.find(faces);
    if (it != cache.end()) return it->second;
    const shapes::Shape s = shapes::TorusWithFaces(faces);
    Sample sample{TempPath(faces), s.Faces()};
    if (!shapes::Write(s, sample.path.c_str(), PlyWriteFormat::BinaryLittleEndian)) {
        std::fprintf(stderr, "cannot write %s\n", sample.path.c_str());
        std::exit(1);
    }
    return cache.emplace(faces, sample).first->second;
}

void PerMillionFaces(benchmark::State& state, int faces)
{
    state.counters["s_per_Mface"] = benchmark::Counter(
        faces / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadPly(benchmark::State& state)
{
    const Sample& s = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        benchmark::DoNotOptimize(ReadPly(s.path.c_str(), &nPoints, &points, &nFaces, &faces));
        PLY_FreeArrays(nFaces, points, faces);
    }
    PerMillionFaces(state, s.faces);
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    const Sample& s = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        myRelease();
        myCreate(s.path.c_str());
        myDisplay();
        glFinish();
    }
    PerMillionFaces(state, s.faces);
}

// The start-up without its frame: where the time goes.
void BM_Create(benchmark::State& state)
{
    const Sample& s = Get(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        myRelease();
        myCreate(s.path.c_str());
    }
    PerMillionFaces(state, s.faces);
}

void BM_Frame(benchmark::State& state)
{
    const Sample& s = Get(static_cast<int>(state.range(0)));
    myRelease();
    myCreate(s.path.c_str());
    myDisplay();
    glFinish();
    for (auto _ : state) {
        myDisplay();
        glFinish();
    }
    PerMillionFaces(state, s.faces);
}

// A menu entry of 200 passes, "Computing" screen included: what the user
// waits for after choosing it.
void BM_Menu200Passes(benchmark::State& state)
{
    const Sample& s = Get(100000);
    const int id = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        meshbruite = mesh;
        state.ResumeTiming();
        select(id);
        glFinish();
    }
    PerMillionFaces(state, s.faces);
}

BENCHMARK(BM_ReadPly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToFirstFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Create)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Ids 2, 3, 5: plain median, weighted median, Laplacian; after BM_Frame, which
// leaves the 1M mesh loaded, so each starts by loading the 100k one.
BENCHMARK(BM_Menu200Passes)->Arg(2)->Arg(3)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Setup([](const benchmark::State&) {
        myRelease();
        myCreate(Get(100000).path.c_str());
    });

// A private X server for a run without a DISPLAY; its pid, or 0.
pid_t StartXvfb()
{
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[32] = {0};
    size_t got = 0;
    while (got < sizeof number - 1) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (number[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got == 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        std::exit(1);
    }
    const std::string display = ":" + std::string(number, got - 1);
    setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    const pid_t xvfb = display && *display ? 0 : StartXvfb();

    benchmark::Initialize(&argc, argv);
    int glutArgc = 1;
    char name[] = "viewer_bench";
    char* glutArgv[] = {name, nullptr};
    glutInit(&glutArgc, glutArgv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(width), static_cast<int>(height));
    glutInitWindowPosition(100, 100);
    glutCreateWindow("viewer_bench");
    myInitGL();

    // The reader and the adjacency builder report on standard output; the
    // results go to the original one.
    std::fflush(stdout);
    const int results = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::ofstream out("/dev/fd/" + std::to_string(results));
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    myRelease();
    glutExit();  // before the server goes
    for (const auto& s : Samples()) std::remove(s.second.path.c_str());
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
