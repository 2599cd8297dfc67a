// What a user of the viewer waits for, in seconds per million faces of wall
// time (the rasteriser runs on threads of its own), on generated meshes of
// about 100k, 1M and 3M triangles: a regular torus, the same torus shuffled
// (points and faces in random order, as real files have them) and a
// subdivided torus of irregular valence written the way subdivision tools
// write.
//   - start-up to the first frame, against the reader alone;
//   - one frame through the immediate-mode reference and through the arrays,
//     with vertex normals and with face normals, in the same run;
//   - the rebuild of the arrays after a change, against one median pass on
//     the same mesh (copying the corners of the triangles a view sends is
//     part of every frame, so of the frame's figure);
//   - key to frame: F1 (new arrays, then the frame) and one step of a drag
//     (the frame alone), through GLUT's own event processing;
//   - a menu run of 200 passes with its progress frames, plain and in angle
//     colours;
//   - one frame in the colour modes (angle and distance errors against the
//     original, colour bar included) after one noise, against the plain
//     frame of the same noisy mesh (FrameColours/plain, and its reference
//     frame FrameColours/plain_reference); the
//     rebuild of the colours after a change (errors, colours, arrays); and
//     how long a change of the working copy holds up the main loop when a
//     ground truth is loaded (the copy handed to the measuring thread),
//     against the measure itself.
// Each plain frame through the arrays also counts its pixels that differ
// from the reference's frame of the same scene (pixels_off): none, or the
// culling left out a triangle that shows.
// Then, from a fresh process per mesh, where the memory goes: the heap of the
// two meshes with their adjacency, the arrays, and the peak resident size
// after load and after the first frames.
// Draws in a real GLUT window; without a DISPLAY the benchmark starts its own
// Xvfb.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <GL/freeglut.h>

#include "app/GroundTruthView.h"
#include "app/MenuRun.h"
#include "app/StudyView.h"
#include "app/Viewer.h"
#include "draw/MeshArrays.h"
#include "filters/MedianFilter.h"
#include "mesh/MeshPipeline.h"
#include "ply/readPLY.h"
#include "tests/support/Shapes.h"

namespace {

enum class Kind { Torus, Shuffled, Subdivided };
const char* const kKindNames[] = {"torus", "shuffled", "subdivided"};
const int kSizes[] = {100000, 1000000, 3000000};

struct Sample {
    std::string path;
    int faces = 0;
};

std::map<std::pair<int, int>, Sample>& Samples()
{
    static std::map<std::pair<int, int>, Sample> cache;
    return cache;
}

shapes::Shape Make(Kind kind, int faces)
{
    switch (kind) {
    case Kind::Torus: return shapes::TorusWithFaces(faces);
    case Kind::Shuffled: return shapes::Shuffled(shapes::TorusWithFaces(faces), 11);
    case Kind::Subdivided: return shapes::Subdivided(faces, 5);
    }
    return shapes::Shape();
}

const Sample& Get(Kind kind, int faces)
{
    const auto key = std::make_pair(static_cast<int>(kind), faces);
    auto it = Samples().find(key);
    if (it != Samples().end()) return it->second;
    const char* t = std::getenv("TMPDIR");
    const std::string path = std::string(t && *t ? t : "/tmp") + "/torvane_viewer_bench_" +
                             kKindNames[static_cast<int>(kind)] + "_" + std::to_string(faces) + "_" +
                             std::to_string(getpid()) + ".ply";
    const shapes::Shape s = Make(kind, faces);
    if (!shapes::Write(s, path.c_str(), PlyWriteFormat::BinaryLittleEndian)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return Samples().emplace(key, Sample{path, s.Faces()}).first->second;
}

void PerMillionFaces(benchmark::State& state, int faces)
{
    state.counters["s_per_Mface"] = benchmark::Counter(
        faces / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A sample made when its first benchmark runs, so that a filtered run
// writes only the files it needs.
struct SampleRef {
    Kind kind;
    int faces;
    const Sample& Get() const { return ::Get(kind, faces); }
};

// The viewer's state as after start-up on the sample, loaded once for all the
// benchmarks of one mesh.
const Sample* gLoaded = nullptr;

void Load(const Sample& s)
{
    if (gLoaded == &s) return;
    myRelease();
    myCreate(s.path.c_str());
    gLoaded = &s;
}

void ResetView()
{
    viewer::referenceDraw = false;
    bFlat = false;
    bBruit = true;
}

void Frame()
{
    myDisplay();
    glFinish();
}

// The last frame: the back buffer as its swap left it (the software library
// keeps it; the front buffer of the server's window reads back black).
std::vector<unsigned char> ShownPixels()
{
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// The pixels of a frame through the arrays that differ from the same frame
// through the immediate-mode reference: the culling must leave none. -1
// when the frame reads back all black (nothing to compare).
double PixelsOffReference()
{
    const bool reference = viewer::referenceDraw;
    viewer::referenceDraw = false;
    Frame();
    const std::vector<unsigned char> arrays = ShownPixels();
    viewer::referenceDraw = true;
    Frame();
    const std::vector<unsigned char> immediate = ShownPixels();
    viewer::referenceDraw = reference;
    if (std::all_of(arrays.begin(), arrays.end(), [](unsigned char c) { return c == 0; })) return -1.0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < arrays.size(); i += 3)
        off += arrays[i] != immediate[i] || arrays[i + 1] != immediate[i + 1] || arrays[i + 2] != immediate[i + 2];
    return static_cast<double>(off);
}

void BM_ReadPly(benchmark::State& state, SampleRef ref)
{
    const Sample* s = &ref.Get();
    for (auto _ : state) {
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        benchmark::DoNotOptimize(ReadPly(s->path.c_str(), &nPoints, &points, &nFaces, &faces));
        PLY_FreeArrays(nFaces, points, faces);
    }
    PerMillionFaces(state, s->faces);
}

void BM_StartupToFirstFrame(benchmark::State& state, SampleRef ref)
{
    const Sample* s = &ref.Get();
    ResetView();
    for (auto _ : state) {
        gLoaded = nullptr;
        Load(*s);
        Frame();
    }
    PerMillionFaces(state, s->faces);
}

// One frame of the unchanged scene: the arrays are built before timing.
void BM_Frame(benchmark::State& state, SampleRef ref, bool reference, bool flat)
{
    const Sample* s = &ref.Get();
    Load(*s);
    ResetView();
    viewer::referenceDraw = reference;
    bFlat = flat;
    Frame();
    for (auto _ : state) Frame();
    PerMillionFaces(state, s->faces);
    if (!reference) state.counters["pixels_off"] = PixelsOffReference();
    ResetView();
}

void BM_Rebuild(benchmark::State& state, SampleRef ref, bool flat)
{
    const Sample* s = &ref.Get();
    Load(*s);
    MeshArrays arrays;
    arrays.Build(meshbruite, flat);
    for (auto _ : state) {
        arrays.Build(meshbruite, flat);
        benchmark::ClobberMemory();
    }
    PerMillionFaces(state, s->faces);
    state.counters["MB"] = static_cast<double>(arrays.Bytes()) / 1e6;
}

// The yardstick of the rebuild: one later median pass on the same mesh.
void BM_MedianPass(benchmark::State& state, SampleRef ref)
{
    const Sample* s = &ref.Get();
    Load(*s);
    MedianFilter(&meshbruite, false);
    for (auto _ : state) MedianFilter(&meshbruite, false);
    PerMillionFaces(state, s->faces);
    meshbruite = mesh;
    viewer::MeshChanged();
}

// From the key's callback to the finished frame, through GLUT's dispatch.
void BM_KeyToFrame(benchmark::State& state, SampleRef ref, bool drag)
{
    const Sample* s = &ref.Get();
    Load(*s);
    ResetView();
    Frame();
    int x = 0;
    viewer::GestionSourisBouton(GLUT_LEFT_BUTTON, GLUT_DOWN, x, 0);
    for (auto _ : state) {
        if (drag) GestionSourisMouvement(++x, 0);
        else GestionClavierSpe(GLUT_KEY_F1, 0, 0);
        glutMainLoopEvent();
        glFinish();
    }
    PerMillionFaces(state, s->faces);
    SpinX = SpinY = 0.0f;
    ResetView();
}

// A menu entry of 200 passes, as the main loop makes it: one pass per idle
// turn, each followed by its progress frame.
void BM_Menu200Passes(benchmark::State& state, SampleRef ref, int id, ColourMode colour)
{
    const Sample* s = &ref.Get();
    Load(*s);
    ResetView();
    viewer::colourMode = colour;
    for (auto _ : state) {
        state.PauseTiming();
        meshbruite = mesh;
        viewer::MeshChanged();
        state.ResumeTiming();
        select(id);
        while (viewer::RunPending()) {
            glutMainLoopEvent();
            idle();
        }
        glutMainLoopEvent();
        glFinish();
    }
    PerMillionFaces(state, s->faces);
    viewer::colourMode = ColourMode::Plain;
}

// One frame of the unchanged scene in a colour mode: errors, colours and
// coloured arrays made before timing.
void BM_FrameColours(benchmark::State& state, SampleRef ref, ColourMode colour, bool reference = false)
{
    const Sample* s = &ref.Get();
    Load(*s);
    ResetView();
    GestionClavier('b', 0, 0);  // errors that are not all zero
    viewer::colourMode = colour;
    viewer::referenceDraw = reference;
    Frame();
    for (auto _ : state) Frame();
    PerMillionFaces(state, s->faces);
    // The reference draws the plain look only.
    if (colour == ColourMode::Plain && !reference) state.counters["pixels_off"] = PixelsOffReference();
    viewer::colourMode = ColourMode::Plain;
    viewer::referenceDraw = false;
    meshbruite = mesh;
    viewer::MeshChanged();
}

// The first frame after a change in a colour mode: the errors against the
// original, the colours and the coloured arrays made again, then drawn.
void BM_ColourRebuild(benchmark::State& state, SampleRef ref, ColourMode colour)
{
    const Sample* s = &ref.Get();
    Load(*s);
    ResetView();
    viewer::colourMode = colour;
    Frame();
    for (auto _ : state) {
        viewer::ColoursChanged();
        Frame();
    }
    PerMillionFaces(state, s->faces);
    viewer::colourMode = ColourMode::Plain;
}

// With the sample as its own ground truth: what a change of the working copy
// costs the main loop (handOver: the copy in the file's coordinates handed
// to the measuring thread), against the measure that thread then makes.
void BM_GroundTruthAfterPass(benchmark::State& state, SampleRef ref, bool handOver)
{
    const Sample* s = &ref.Get();
    gLoaded = nullptr;
    myRelease();
    std::cout.setstate(std::ios::failbit);
    myCreate(s->path.c_str());
    viewer::LoadGroundTruth(s->path.c_str(), viewer::inputFrame);
    std::cout.clear();
    std::streambuf* console = std::cout.rdbuf(nullptr);  // the measures' lines
    for (auto _ : state) {
        viewer::MeasureWorking();
        if (handOver) state.PauseTiming();
        while (viewer::MeasurePending()) viewer::PollMeasure();
        if (handOver) state.ResumeTiming();
    }
    std::cout.rdbuf(console);
    PerMillionFaces(state, s->faces);
    myRelease();
}

void Register(const std::string& name, const std::function<void(benchmark::State&)>& f, int iterations = 0)
{
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), f);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (iterations > 0) b->Iterations(iterations);
}

void RegisterAll()
{
    for (const int faces : kSizes) {
        for (const Kind kind : {Kind::Torus, Kind::Shuffled, Kind::Subdivided}) {
            const SampleRef s{kind, faces};
            const std::string at = std::string("/") + kKindNames[static_cast<int>(kind)] + "/" + std::to_string(faces);
            Register("ReadPly" + at, [s](benchmark::State& st) { BM_ReadPly(st, s); });
            Register("StartupToFirstFrame" + at, [s](benchmark::State& st) { BM_StartupToFirstFrame(st, s); });
            for (const bool flat : {false, true}) {
                const std::string normals = flat ? "/face_normals" : "/vertex_normals";
                Register("FrameReference" + normals + at, [=](benchmark::State& st) { BM_Frame(st, s, true, flat); });
                Register("FrameArrays" + normals + at, [=](benchmark::State& st) { BM_Frame(st, s, false, flat); });
                Register("Rebuild" + normals + at, [=](benchmark::State& st) { BM_Rebuild(st, s, flat); });
            }
            Register("MedianPass" + at, [s](benchmark::State& st) { BM_MedianPass(st, s); });
            // The yardsticks of the colour frames: the same noisy mesh in the
            // plain look (noise leaves fewer triangles to cull), through the
            // arrays and through the immediate-mode reference.
            Register("FrameColours/plain" + at,
                     [=](benchmark::State& st) { BM_FrameColours(st, s, ColourMode::Plain); });
            Register("FrameColours/plain_reference" + at,
                     [=](benchmark::State& st) { BM_FrameColours(st, s, ColourMode::Plain, true); });
            for (const ColourMode colour : {ColourMode::Angle, ColourMode::Distance}) {
                const std::string mode = std::string("/") + ColourModeWord(colour);
                Register("FrameColours" + mode + at, [=](benchmark::State& st) { BM_FrameColours(st, s, colour); });
                Register("ColourRebuild" + mode + at,
                         [=](benchmark::State& st) { BM_ColourRebuild(st, s, colour); });
            }
            if (kind == Kind::Shuffled) {
                Register("GroundTruthAfterPass/hand_over" + at,
                         [s](benchmark::State& st) { BM_GroundTruthAfterPass(st, s, true); });
                Register("GroundTruthAfterPass/measure" + at,
                         [s](benchmark::State& st) { BM_GroundTruthAfterPass(st, s, false); });
            }
            Register("KeyToFrame/F1" + at, [s](benchmark::State& st) { BM_KeyToFrame(st, s, false); });
            Register("KeyToFrame/drag" + at, [s](benchmark::State& st) { BM_KeyToFrame(st, s, true); });
        }
    }
    // Ids 2, 3, 5: plain median, weighted median, Laplacian; the median and
    // the Laplacian also with their progress frames in angle colours.
    for (const int id : {2, 3, 5}) {
        const SampleRef s{Kind::Shuffled, 100000};
        Register("Menu200Passes/" + std::to_string(id) + "/shuffled/100000",
                 [=](benchmark::State& st) { BM_Menu200Passes(st, s, id, ColourMode::Plain); }, 1);
        if (id != 3)
            Register("Menu200Passes/" + std::to_string(id) + "/angle/shuffled/100000",
                     [=](benchmark::State& st) { BM_Menu200Passes(st, s, id, ColourMode::Angle); }, 1);
    }
}

// --- memory, one fresh process per mesh

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

double HeapMB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1e6;
}

void OpenWindow(const char* title)
{
    int argc = 1;
    char name[] = "viewer_bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(static_cast<int>(width), static_cast<int>(height));
    glutInitWindowPosition(100, 100);
    glutCreateWindow(title);
    glutDisplayFunc(myDisplay);
    myInitGL();
}

// The child: loads as the viewer does, draws one frame with vertex normals
// and one with face normals, and reports one line on the descriptor given.
int MemoryProbe(const char* path, int fd)
{
    OpenWindow("viewer_bench memory");
    const double heap0 = HeapMB();
    const long rss0 = StatusKiB("VmRSS");
    const int null = open("/dev/null", O_WRONLY);
    std::fflush(stdout);
    dup2(null, 1);
    myCreate(path);
    const double heapLoad = HeapMB();
    const long hwmLoad = StatusKiB("VmHWM");
    MeshArrays probe;
    probe.Build(meshbruite, false);
    const double smoothMB = static_cast<double>(probe.Bytes()) / 1e6;
    probe.Build(meshbruite, true);
    const double flatMB = static_cast<double>(probe.Bytes()) / 1e6;
    probe.Clear();
    Frame();
    const long rssSmooth = StatusKiB("VmRSS");
    bFlat = true;
    Frame();
    const long rssFlat = StatusKiB("VmRSS");
    // Beyond the meshes and the face-normal arrays now held: what the GL
    // library keeps on the heap after its frames.
    const double glHeap = HeapMB() - heapLoad - flatMB;
    const long hwm = StatusKiB("VmHWM");
    char line[512];
    std::snprintf(line, sizeof line, "%9d %6.1f %7.1f %6.1f %6.1f %8.1f %8.1f %8.1f %7.1f %7.1f\n",
                  meshbruite.GetIndexCount(), rss0 / 1024.0, heapLoad - heap0, smoothMB, flatMB, hwmLoad / 1024.0,
                  rssSmooth / 1024.0, rssFlat / 1024.0, glHeap, hwm / 1024.0);
    if (write(fd, line, std::strlen(line)) < 0) return 1;
    myRelease();
    return 0;
}

void MemoryReport(const char* self, std::ostream& out)
{
    out << "\nMemory in MB, a fresh process per mesh:\n"
        << "  base     resident before the load (libraries, X connection, GL context)\n"
        << "  meshes   heap of both meshes with their adjacency\n"
        << "  arr_v    arrays with vertex normals; arr_f with face normals (one of them is held)\n"
        << "  pk_load  peak resident after the load\n"
        << "  rss_v    resident after a frame with vertex normals; rss_f then after one with face normals\n"
        << "  gl_heap  heap the GL library holds after those frames\n"
        << "  peak     peak resident at the end\n"
        << "mesh             faces   base  meshes  arr_v  arr_f  pk_load    rss_v    rss_f gl_heap    peak\n";
    for (const int faces : kSizes) {
        for (const Kind kind : {Kind::Torus, Kind::Shuffled, Kind::Subdivided}) {
            const Sample& s = Get(kind, faces);
            int fds[2];
            if (pipe(fds) != 0) return;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const std::string fd = std::to_string(fds[1]);
                execl(self, self, "--memory-probe", s.path.c_str(), fd.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            close(fds[1]);
            std::string line;
            char buf[512];
            ssize_t n;
            while ((n = read(fds[0], buf, sizeof buf)) > 0) line.append(buf, static_cast<std::size_t>(n));
            close(fds[0]);
            waitpid(pid, nullptr, 0);
            char name[32];
            std::snprintf(name, sizeof name, "%-11s", kKindNames[static_cast<int>(kind)]);
            out << name << (line.empty() ? std::string(" probe failed\n") : line);
        }
    }
}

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
    if (argc == 4 && std::strcmp(argv[1], "--memory-probe") == 0) return MemoryProbe(argv[2], std::atoi(argv[3]));
    bool memory = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-memory") == 0) memory = false;

    const char* display = std::getenv("DISPLAY");
    const pid_t xvfb = display && *display ? 0 : StartXvfb();

    benchmark::Initialize(&argc, argv);
    OpenWindow("viewer_bench");
    RegisterAll();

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
    if (memory) MemoryReport("/proc/self/exe", out);

    glutExit();  // before the server goes
    for (const auto& s : Samples()) std::remove(s.second.path.c_str());
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return 0;
}
