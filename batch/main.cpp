// torvane-batch: the viewer's pipeline without a window.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchOptions.h"
#include "batch/BatchPipeline.h"
#include "formats/InputProblem.h"
#include "formats/MeshWrite.h"
#include "measure/ErrorsFile.h"
#include "measure/GroundTruth.h"
#include "measure/MeshMetrics.h"
#include "batch/MetricsSeries.h"
#include "draw/PngWrite.h"
#include "formats/NonFinite.h"
#include "formats/SafeOutput.h"
#include "filters/MedianCost.h"
#include "support/MemoryBudget.h"
#include "batch/Snapshot.h"
#include "mesh/InputFrame.h"
#include "mesh/LoadReport.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/MeshSave.h"
#include "support/TopLevel.h"

namespace {

const char* const kProgram = "torvane-batch";

// The result is fixed at false, so a caller can report and give up in one statement, as
// WriteSafely and SeriesWriter do. The message goes to stderr, which keeps stdout for metrics and
// help.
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
    // Leaving early, by a failed step or an exception from write, destroys out without a commit,
    // and its destructor then removes the temporary.
    SafeOutput out(path);
    std::string error;
    // The order matters: write needs the path that Begin prepares, and Commit may run only after a
    // complete write. The first step to fail stops the chain, so error holds that step's reason.
    if (!out.Begin(&error) || !write(out, &error) || !out.Commit(&error))
        return Fail("cannot write " + path, error);
    return true;
}

bool WriteMesh(const BatchOptions& options, const InputFrame& frame, const CMesh& working)
{
    MeshSaveOptions save;
    save.ascii = options.ascii;
    save.unitSphere = options.unitSphere;
    std::string error;
    return SaveMesh(options.output, frame, working, save, &error) || Fail("cannot write " + options.output, error);
}

// errors: the mesh's against its reference, for --colour angle|distance.
bool WriteSnapshot(const std::string& path, const CMesh& mesh, const BatchOptions& options,
                   const ErrorValues* errors)
{
    SnapshotView view;
    view.flat = options.flat;
    view.spinX = options.spinX;
    view.spinY = options.spinY;
    view.width = options.width;
    view.height = options.height;
    view.zoom = 3.0f / options.zoom;
    view.colour = options.colour == "angle"      ? ColourMode::Angle
                  : options.colour == "distance" ? ColourMode::Distance
                  : options.colour == "file"     ? ColourMode::File
                                                 : ColourMode::Plain;
    view.colourRange = options.colourRange > 0.0f ? options.colourRange : DefaultColourRange(view.colour);
    view.errors = errors;
    std::vector<unsigned char> rgb;
    std::string error;
    if (!RenderSnapshot(mesh, view, &rgb, &error)) return Fail("cannot draw " + path, error);
    return WriteSafely(path, [&](SafeOutput& out, std::string* error) {
        FILE* stream = out.Stream(error);
        return stream && WritePng(stream, view.width, view.height, rgb.data(), error);
    });
}

// sigma and the realised spread, in the working copy's units (the unit
// sphere), as factors of its mean edge length and in the input's units.
// A float as typed: its shortest exact form.
std::string ShortFloat(float v)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

void PrintGaussNoise(const OperationOutcome& o, int points, double inputScale)
{
    const GaussNoiseReport& r = o.gauss;
    const double edge = o.meanEdge;
    std::printf("Gaussian noise sigma   : %.9g (%s x mean edge length %.9g), in input units %.9g\n", r.sigma,
                ShortFloat(o.factor).c_str(), edge, r.sigma * inputScale);
    std::printf("Gaussian noise drawn   : %d of %d points %s, realised standard deviation %.9g"
                " (%.9g x mean edge length), in input units %.9g\n",
                r.moved, points, o.randomDirection ? "in random directions" : "along their normals", r.rms,
                edge > 0.0 ? r.rms / edge : 0.0, r.rms * inputScale);
}

// The report of a step's outcome, unless quiet; false after a message when
// the step could not be made.
bool ReportOutcome(const BatchStep& step, const OperationOutcome& o, int points, double inputScale, bool quiet)
{
    switch (o.report) {
    case OperationReport::None: return true;
    case OperationReport::EdgeAmplitude:
        if (!quiet)
            std::printf("Noise amplitude        : %.9g (%.9g x mean edge length %.9g)\n",
                        static_cast<double>(o.amplitude), static_cast<double>(o.factor), o.meanEdge);
        return true;
    case OperationReport::GaussNoise:
        if (!o.gauss.valid) {
            // The factor was checked; only a mean edge length beyond float gets here.
            std::fprintf(stderr, "%s: %s %.9g: sigma %.9g x %.9g is not a finite number\n", kProgram, step.op->flag,
                         static_cast<double>(o.factor), static_cast<double>(o.factor), o.meanEdge);
            return false;
        }
        if (!quiet) PrintGaussNoise(o, points, inputScale);
        return true;
    }
    return true;
}

// The ground truth as read, and the working copy measured against it in the
// input's coordinates, exactly as -o writes it.
class GroundTruthProbe {
public:
    GroundTruthProbe(const BatchOptions& options, const InputFrame& frame) : options_(options), frame_(frame) {}

    bool Load()
    {
        const std::string& path = options_.groundTruth;
        LoadReporting(options_.quiet, [&] { mesh_.Load(path.c_str()); });
        gt_.reset(new GroundTruth(ViewOf(mesh_.nPoints, mesh_.pPoints, mesh_), options_.featureAngleDeg));
        if (!gt_->Problem().empty()) return Fail("cannot measure against " + path, gt_->Problem());
        return true;
    }

    bool Measure(const CMesh& working, GroundTruthMetrics* out, GroundTruthErrors* perElement = nullptr)
    {
        const std::vector<POINT_PLY> points = PointsInInputFrame(frame_, working);
        std::string error;
        if (!gt_->Measure(ViewOf(working.nPoints, points.data(), working), out, perElement, &error))
            return Fail("cannot measure against " + options_.groundTruth, error);
        if (!out->facesDiffer.empty() && !differenceTold_) {
            std::fprintf(stderr, "%s: no face measures against %s: %s\n", kProgram, options_.groundTruth.c_str(),
                         out->facesDiffer.c_str());
            differenceTold_ = true;
        }
        return true;
    }

private:
    static MeshView ViewOf(int nPoints, const POINT_PLY* points, const CMesh& mesh)
    {
        MeshView v;
        v.nPoints = nPoints;
        v.points = points;
        v.nFaces = mesh.pFaces ? mesh.nFaces : 0;
        v.faces = mesh.pFaces;
        return v;
    }

    const BatchOptions& options_;
    const InputFrame& frame_;
    CMesh mesh_;
    std::unique_ptr<GroundTruth> gt_;
    bool differenceTold_ = false;
};

// The records of --series: pass 0 before the first filter pass, then every
// K passes of the whole run, and the last pass. Written to a temporary file
// that replaces the target only once the run is over.
class SeriesWriter {
public:
    SeriesWriter(const BatchOptions& options, const CMesh& original, GroundTruthProbe* groundTruth)
        : path_(options.series), every_(options.every), out_(options.series), original_(original),
          format_(SeriesFormatFor(options.series)), groundTruth_(groundTruth)
    {
    }

    bool Begin()
    {
        std::string error;
        FILE* stream = nullptr;
        if (!out_.Begin(&error) || !(stream = out_.Stream(&error))) return Fail("cannot write " + path_, error);
        SeriesExtra extra;
        if (groundTruth_)
            extra = [this](const CMesh& working, std::vector<SeriesField>* fields) {
                GroundTruthMetrics m;
                if (!groundTruth_->Measure(working, &m)) {
                    measureFailed_ = true;
                    return false;
                }
                ForEachGroundTruthMetric(m, [fields](const char* key, double value, bool isCount) {
                    fields->push_back({std::string("gt_") + key, value, isCount});
                });
                return true;
            };
        series_.reset(new MetricsSeries(original_, format_, stream, extra));
        return true;
    }

    // Before a filter step's passes, and after each of them.
    bool BeforeFilter(const CMesh& working) { return started_ || Take(working, "start"); }
    bool AfterPass(const CMesh& working, const Operation& op)
    {
        ++pass_;
        return pass_ % every_ != 0 || Take(working, op.series);
    }

    // lastOp: the operation of the last pass, if any.
    bool End(const CMesh& working, const Operation* lastOp)
    {
        if (!started_ && !Take(working, "start")) return false;
        if (recorded_ != pass_ && !Take(working, lastOp ? lastOp->series : "")) return false;
        std::string error;
        if (!out_.Commit(&error)) return Fail("cannot write " + path_, error);
        return true;
    }

private:
    bool Take(const CMesh& working, const char* operation)
    {
        started_ = true;
        recorded_ = pass_;
        errno = 0;
        if (series_->Record(working, pass_, operation)) return true;
        if (measureFailed_) return false;  // said already
        return Fail("cannot write " + path_, std::strerror(errno ? errno : EIO));
    }

    std::string path_;
    long long every_;
    SafeOutput out_;
    const CMesh& original_;
    SeriesFormat format_;
    std::unique_ptr<MetricsSeries> series_;
    GroundTruthProbe* groundTruth_;
    bool measureFailed_ = false;
    bool started_ = false;
    long long pass_ = 0;
    long long recorded_ = -1;
};

// "pass k of N" on one rewritten terminal line, at most ten times a second.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}

    // Called before each step, so the seconds shown count from that step's start.
    void Begin() { start_ = last_ = Clock::now(); shown_ = false; }

    void Pass(const BatchStep& step, int pass)
    {
        if (!enabled_) return;
        const Clock::time_point now = Clock::now();
        if (pass != 1 && pass != step.passes && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r%s: %s pass %d of %d, %.1f s", kProgram, step.op->passName, pass,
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

// The step as the command line gave it: "--laplacian 1 --lambda 1e+30".
std::string StepText(const BatchStep& step)
{
    const Operation& op = *step.op;
    std::string text = op.flag;
    if (op.inPasses) text += " " + std::to_string(step.passes);
    for (std::size_t i = 0; i < op.parameters.size(); ++i) {
        const Parameter& p = op.parameters[i];
        const ParameterValue& v = step.values[i];
        if (p.flag && !v.given) continue;
        if (p.flag) text += std::string(" ") + p.flag;
        if (p.kind == ParameterKind::Number) text += " " + FormatValue(v.number);
        else if (p.kind == ParameterKind::Choice) text += std::string(" ") + p.choices[static_cast<std::size_t>(v.choice)];
        else text += " " + std::to_string(v.seed);
    }
    return text;
}

// A step that leaves a position or normal infinite or NaN ends the run: no
// reader would take such a result back, so nothing is written.
bool StaysFinite(const BatchStep& step, const CMesh& working)
{
    const NonFiniteValue bad = FindNonFinite(working.pPoints ? working.nPoints : 0, working.pPoints, true,
                                             working.pFaces ? working.nFaces : 0, working.pFaces);
    if (!bad.found) return true;
    return Fail(StepText(step), "gives " + DescribeNonFinite(bad) + ": nothing is written");
}

// One line before a median step whose passes are estimated to take long,
// also with --quiet: the user may rather stop it.
void WarnOfLongPasses(const BatchStep& step, const CMeshAdjacent& working)
{
    const std::string name = step.op->name;
    if (name != "median" && name != "weighted") return;
    const std::string warning = LongMedianPassWarning(EstimateMedianPass(working));
    if (!warning.empty()) std::fprintf(stderr, "%s: warning: %s (%s)\n", kProgram, warning.c_str(), StepText(step).c_str());
}

} // namespace

static int RunBatch(int argc, char** argv)
{
    // Past a file-size limit a write is to fail with its reason, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);

    BatchOptions options;
    std::string error;
    if (!ParseBatchArgs(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, error.c_str(), kProgram);
        return 2;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, TORVANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.help || options.operationsMarkdown || options.operationsJson) {
        std::fputs(options.help               ? BatchUsage()
                   : options.operationsJson ? BatchOperationsJson()
                                            : BatchOperationsMarkdown(),
                   stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    for (const std::string* path : {&options.input, &options.groundTruth}) {
        if (path->empty()) continue;
        const std::string problem = InputProblem(path->c_str());
        if (!problem.empty()) {
            Fail("cannot open " + *path, problem);
            return 1;
        }
    }
    // Every destination before the input is read: a long run is not to end
    // on a folder that is not there.
    for (const std::string* path :
         {&options.output, &options.snapshot, &options.snapshotOriginal, &options.series, &options.errors}) {
        if (!path->empty() && !SafeOutput::CheckDestination(*path, &error)) {
            Fail("cannot write " + *path, error);
            return 1;
        }
    }
    if (options.memoryBudget) SetMemoryBudget(options.memoryBudget);

    // The operations run on the loaded mesh itself; the original is kept, as
    // a plain copy without adjacency, only when something compares or draws it.
    CMeshAdjacent working;
    InputFrame frame;
    LoadReporting(options.quiet, [&] { LoadAsViewerWithFrame(&working, options.input.c_str(), &frame); });
    CMesh original;
    const bool series = !options.series.empty();
    const bool errorColours = options.colour == "angle" || options.colour == "distance";
    if (options.metrics != MetricsFormat::None || series || !options.snapshotOriginal.empty() || errorColours)
        original = working;

    // The original is the working copy as loaded: a series fails only on a
    // file without arrays, and that is known before any metric is taken.
    if (series && (!original.pPoints || !original.pFaces)) {
        std::fprintf(stderr, "%s: %s holds no mesh to compare\n", kProgram, options.input.c_str());
        return 1;
    }
    std::unique_ptr<GroundTruthProbe> groundTruth;
    if (!options.groundTruth.empty()) {
        groundTruth.reset(new GroundTruthProbe(options, frame));
        if (!groundTruth->Load()) return 1;
    }
    SeriesWriter seriesWriter(options, original, groundTruth.get());
    if (series && !seriesWriter.Begin()) return 1;

    Progress progress(isatty(STDERR_FILENO) == 1);
    const OperationPath path = options.plain ? OperationPath::Plain : OperationPath::Fast;
    bool ok = true;
    const Operation* lastFilter = nullptr;
    for (const BatchStep& step : options.steps) {
        if (step.op->inPasses && step.passes > 0) {
            lastFilter = step.op;
            if (series && !seriesWriter.BeforeFilter(working)) return 1;
            WarnOfLongPasses(step, working);
        }
        progress.Begin();
        const OperationOutcome outcome = ApplyStep(&working, step, path, [&](const BatchStep& s, int pass) {
            progress.Pass(s, pass);
            if (series && ok) ok = seriesWriter.AfterPass(working, *s.op);
        });
        progress.End();
        if (!ok) return 1;
        if (!StaysFinite(step, working)) return 1;
        if (!ReportOutcome(step, outcome, working.nPoints, frame.scale, options.quiet)) return 1;
    }
    if (series && !seriesWriter.End(working, lastFilter)) return 1;

    // The colours' errors: against the ground truth when given, else the original.
    auto errorsOf = [&](const CMesh& shown, ErrorValues* out) {
        if (!errorColours) return true;
        if (!groundTruth) {
            *out = ErrorsAgainstMesh(shown, original);
            return true;
        }
        GroundTruthMetrics m;
        GroundTruthErrors perElement;
        if (!groundTruth->Measure(shown, &m, &perElement)) return false;
        *out = ErrorsFromGroundTruth(perElement, m.meanEdgeLength);
        return true;
    };
    ErrorValues errors;
    if (!options.snapshot.empty() &&
        (!errorsOf(working, &errors) || !WriteSnapshot(options.snapshot, working, options, &errors)))
        return 1;
    if (!options.snapshotOriginal.empty() &&
        (!errorsOf(original, &errors) || !WriteSnapshot(options.snapshotOriginal, original, options, &errors)))
        return 1;
    if (!options.output.empty() && !WriteMesh(options, frame, working)) return 1;

    GroundTruthMetrics gtMetrics;
    if (groundTruth && (options.metrics != MetricsFormat::None || !options.errors.empty())) {
        GroundTruthErrors perElement;
        if (!groundTruth->Measure(working, &gtMetrics, options.errors.empty() ? nullptr : &perElement)) return 1;
        if (!options.errors.empty()) {
            const std::vector<POINT_PLY> points = PointsInInputFrame(frame, working);
            MeshView result;
            result.nPoints = working.nPoints;
            result.points = points.data();
            result.nFaces = working.pFaces ? working.nFaces : 0;
            result.faces = working.pFaces;
            if (!WriteErrorsFile(options.errors, perElement, result, &error))
                return Fail("cannot write " + options.errors, error), 1;
        }
    }

    if (options.metrics != MetricsFormat::None) {
        MeshMetrics metrics;
        if (!CompareMeshes(original, working, &metrics)) {
            std::fprintf(stderr, "%s: %s holds no mesh to compare\n", kProgram, options.input.c_str());
            return 1;
        }
        std::string text;
        if (options.metrics == MetricsFormat::Json) {
            text = FormatMetricsJson(metrics);
            if (groundTruth) text.insert(text.rfind('}'), ",\"ground_truth\":" + FormatGroundTruthJson(gtMetrics));
        } else {
            text = FormatMetricsTable(metrics);
            if (groundTruth) text += FormatGroundTruthTable(gtMetrics);
        }
        std::fputs(text.c_str(), stdout);
    }

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    return RunGuarded([&] { return RunBatch(argc, argv); });
}
