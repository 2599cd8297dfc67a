// torvane-batch: the viewer's pipeline without a window.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchOptions.h"
#include "batch/BatchPipeline.h"
#include "measure/EdgeLength.h"
#include "batch/InputFrame.h"
#include "batch/LoadReport.h"
#include "formats/InputProblem.h"
#include "formats/MeshWrite.h"
#include "measure/MeshMetrics.h"
#include "batch/MetricsSeries.h"
#include "batch/PngWrite.h"
#include "formats/SafeOutput.h"
#include "batch/Snapshot.h"
#include "mesh/MeshAdjacent.h"

namespace {

const char* const kProgram = "torvane-batch";

bool Fail(const std::string& what, const std::string& reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), reason.c_str());
    return false;
}

// Runs write on the SafeOutput of path; false after one message naming the
// file and the reason.
template <class Write>
bool WriteSafely(const std::string& path, Write write)
{
    SafeOutput out(path);
    std::string error;
    if (!out.Begin(&error) || !write(out, &error) || !out.Commit(&error))
        return Fail("cannot write " + path, error);
    return true;
}

bool WriteMesh(const BatchOptions& options, const InputFrame& frame, const CMesh& working)
{
    std::vector<POINT_PLY> inInputUnits;
    const POINT_PLY* points = working.pPoints;
    if (!options.unitSphere) {
        inInputUnits = PointsInInputFrame(frame, working);
        points = inInputUnits.data();
    }
    const PlyWriteFormat format = options.ascii ? PlyWriteFormat::Ascii : PlyWriteFormat::BinaryLittleEndian;
    const MeshFileKind kind = MeshFileKindFor(options.output);
    return WriteSafely(options.output, [&](SafeOutput& out, std::string* error) {
        if (WriteMeshFile(out.WritePath().c_str(), kind, working.nPoints, points, working.nFaces, working.pFaces,
                          format, true))
            return true;
        *error = std::strerror(errno);
        return false;
    });
}

bool WriteSnapshot(const std::string& path, const CMesh& mesh, const BatchOptions& options)
{
    SnapshotView view;
    view.flat = options.flat;
    view.spinX = options.spinX;
    view.spinY = options.spinY;
    view.width = options.width;
    view.height = options.height;
    std::vector<unsigned char> rgb;
    std::string error;
    if (!RenderSnapshot(mesh, view, &rgb, &error)) return Fail("cannot draw " + path, error);
    return WriteSafely(path, [&](SafeOutput& out, std::string* error) {
        FILE* stream = out.Stream(error);
        return stream && WritePng(stream, view.width, view.height, rgb.data(), error);
    });
}

const char* StepName(BatchOp op)
{
    switch (op) {
    case BatchOp::Median: return "median";
    case BatchOp::Weighted: return "weighted median";
    case BatchOp::Laplacian: return "Laplacian";
    default: return "";
    }
}

// The operation's name in a series.
const char* SeriesName(BatchOp op)
{
    switch (op) {
    case BatchOp::Median: return "median";
    case BatchOp::Weighted: return "weighted";
    case BatchOp::Laplacian: return "laplacian";
    default: return "";
    }
}

// The records of --series: pass 0 before the first filter pass, then every
// K passes of the whole run, and the last pass. Written to a temporary file
// that replaces the target only once the run is over.
class SeriesWriter {
public:
    SeriesWriter(const BatchOptions& options, const CMesh& original)
        : path_(options.series), every_(options.every), out_(options.series), original_(original),
          format_(SeriesFormatFor(options.series))
    {
    }

    bool Begin()
    {
        std::string error;
        FILE* stream = nullptr;
        if (!out_.Begin(&error) || !(stream = out_.Stream(&error))) return Fail("cannot write " + path_, error);
        series_.reset(new MetricsSeries(original_, format_, stream));
        return true;
    }

    // Before a filter step's passes, and after each of them.
    bool BeforeFilter(const CMesh& working) { return started_ || Take(working, "start"); }
    bool AfterPass(const CMesh& working, BatchOp op)
    {
        ++pass_;
        return pass_ % every_ != 0 || Take(working, SeriesName(op));
    }

    bool End(const CMesh& working, BatchOp lastOp)
    {
        if (!started_ && !Take(working, "start")) return false;
        if (recorded_ != pass_ && !Take(working, SeriesName(lastOp))) return false;
        std::string error;
        if (!out_.Commit(&error)) return Fail("cannot write " + path_, error);
        return true;
    }

private:
    bool Take(const CMesh& working, const char* operation)
    {
        started_ = true;
        recorded_ = pass_;
        if (series_->Record(working, pass_, operation)) return true;
        return Fail("cannot write " + path_, std::strerror(errno ? errno : EIO));
    }

    std::string path_;
    long long every_;
    SafeOutput out_;
    const CMesh& original_;
    SeriesFormat format_;
    std::unique_ptr<MetricsSeries> series_;
    bool started_ = false;
    long long pass_ = 0;
    long long recorded_ = -1;
};

// "pass k of N" on one rewritten terminal line, at most ten times a second.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}

    void Begin() { start_ = last_ = Clock::now(); shown_ = false; }

    void Pass(const BatchStep& step, int pass)
    {
        if (!enabled_) return;
        const Clock::time_point now = Clock::now();
        if (pass != 1 && pass != step.passes && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r%s: %s pass %d of %d, %.1f s", kProgram, StepName(step.op), pass,
                     step.passes, seconds);
        std::fflush(stderr);
        shown_ = true;
    }

    void End()
    {
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_, last_;
};

} // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write is to fail with its reason, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);

    BatchOptions options;
    std::string error;
    if (!ParseBatchArgs(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, error.c_str(), kProgram);
        return 2;
    }
    if (options.help) {
        std::fputs(BatchUsage(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    const std::string problem = InputProblem(options.input.c_str());
    if (!problem.empty()) {
        Fail("cannot open " + options.input, problem);
        return 1;
    }

    // The operations run on the loaded mesh itself; the original is kept, as
    // a plain copy without adjacency, only when something compares or draws it.
    CMeshAdjacent working;
    InputFrame frame;
    LoadReporting(options.quiet, [&] { LoadAsViewerWithFrame(&working, options.input.c_str(), &frame); });
    CMesh original;
    const bool series = !options.series.empty();
    if (options.metrics != MetricsFormat::None || series || !options.snapshotOriginal.empty())
        original = working;

    // The original is the working copy as loaded: a series fails only on a
    // file without arrays, and that is known before any metric is taken.
    if (series && (!original.pPoints || !original.pFaces)) {
        std::fprintf(stderr, "%s: %s holds no mesh to compare\n", kProgram, options.input.c_str());
        return 1;
    }
    SeriesWriter seriesWriter(options, original);
    if (series && !seriesWriter.Begin()) return 1;

    Progress progress(isatty(STDERR_FILENO) == 1);
    bool ok = true;
    BatchOp lastFilter = BatchOp::Median;
    for (const BatchStep& step : options.steps) {
        BatchStep applied = step;
        if (step.op == BatchOp::Noise && step.perEdge) {
            const double edge = MeanEdgeLength(working);
            applied.value = static_cast<float>(step.value * edge);
            if (!options.quiet)
                std::printf("Noise amplitude        : %.9g (%.9g x mean edge length %.9g)\n",
                            static_cast<double>(applied.value), static_cast<double>(step.value), edge);
        }
        if (IsFilterStep(step.op) && step.passes > 0) {
            lastFilter = step.op;
            if (series && !seriesWriter.BeforeFilter(working)) return 1;
        }
        progress.Begin();
        ApplyStep(&working, applied, [&](const BatchStep& s, int pass) {
            progress.Pass(s, pass);
            if (series && ok) ok = seriesWriter.AfterPass(working, s.op);
        });
        progress.End();
        if (!ok) return 1;
    }
    if (series && !seriesWriter.End(working, lastFilter)) return 1;

    if (!options.snapshot.empty() && !WriteSnapshot(options.snapshot, working, options)) return 1;
    if (!options.snapshotOriginal.empty() && !WriteSnapshot(options.snapshotOriginal, original, options))
        return 1;
    if (!options.output.empty() && !WriteMesh(options, frame, working)) return 1;

    if (options.metrics != MetricsFormat::None) {
        MeshMetrics metrics;
        if (!CompareMeshes(original, working, &metrics)) {
            std::fprintf(stderr, "%s: %s holds no mesh to compare\n", kProgram, options.input.c_str());
            return 1;
        }
        const std::string text = options.metrics == MetricsFormat::Json ? FormatMetricsJson(metrics)
                                                                        : FormatMetricsTable(metrics);
        std::fputs(text.c_str(), stdout);
    }

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
        return 1;
    }
    return 0;
}
