// torvane-batch: the viewer's pipeline without a window.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "batch/BatchOptions.h"
#include "batch/BatchPipeline.h"
#include "batch/MeshMetrics.h"
#include "mesh/MeshAdjacent.h"
#include "ply/writePLY.h"

namespace {

const char* const kProgram = "torvane-batch";

// The reader writes through stdio and the adjacency builder through
// std::cout; both buffers must be empty before fd 1 changes under them.
void FlushStdout()
{
    std::cout.flush();
    std::fflush(stdout);
}

bool LoadQuietly(CMeshAdjacent* mesh, const char* path)
{
    FlushStdout();
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "%s: cannot silence standard output: %s\n", kProgram, std::strerror(errno));
        return false;
    }
    close(null);
    LoadAsViewer(mesh, path);
    FlushStdout();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return true;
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

    // The operations run on the loaded mesh itself; the original is kept, as
    // a plain copy without adjacency, only when the metrics need it.
    CMeshAdjacent working;
    if (options.quiet) {
        if (!LoadQuietly(&working, options.input.c_str())) return 1;
    } else {
        LoadAsViewer(&working, options.input.c_str());
        FlushStdout();
    }
    CMesh original;
    if (options.metrics != MetricsFormat::None) original = working;

    Progress progress(isatty(STDERR_FILENO) == 1);
    for (const BatchStep& step : options.steps) {
        progress.Begin();
        ApplyStep(&working, step, [&progress](const BatchStep& s, int pass) { progress.Pass(s, pass); });
        progress.End();
    }

    if (!options.output.empty()) {
        const PlyWriteFormat format =
            options.ascii ? PlyWriteFormat::Ascii : PlyWriteFormat::BinaryLittleEndian;
        if (!PLY_WritePly(options.output.c_str(), working.nPoints, working.pPoints, working.nFaces,
                          working.pFaces, format, true)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, options.output.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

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
