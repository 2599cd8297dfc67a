/*
 * Measures the working copy against a reference mesh and keeps the latest figures for drawing and
 * the status line. LoadGroundTruth builds the one state behind gState; before that, and after
 * ReleaseGroundTruth, the queries answer null, zero, false or empty. MeasureWorking hands the
 * worker a copy of the working mesh in FILE's coordinates, PollMeasure takes the result back, and
 * Collect stores and prints it.
 */
#include "app/GroundTruthView.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include <GL/freeglut.h>

#include "app/MeasureWorker.h"
#include "app/Viewer.h"
#include "measure/GroundTruth.h"
#include "support/Fatal.h"

namespace viewer {
namespace {

struct GroundTruthState {
    CMesh raw;    // as read: what is measured against
    CMesh shown;  // in FILE's normalisation
    InputFrame frame;
    std::unique_ptr<GroundTruth> gt;
    // Must stay declared below raw and gt: members are destroyed in reverse order, which is what
    // makes deleting the state join the thread first.
    std::unique_ptr<MeasureWorker> worker;
    bool haveWorking = false;
    ErrorValues working;
    ErrorValues original;
    std::string line;  // the last measure's
    unsigned serial = 0;
};

GroundTruthState* gState = nullptr;

MeshView ViewOf(const CMesh& mesh)
{
    MeshView v;
    // A count drops to zero when its array is missing, so the view never promises elements it
    // cannot point to.
    v.nPoints = mesh.pPoints ? mesh.nPoints : 0;
    v.points = mesh.pPoints;
    v.nFaces = mesh.pFaces ? mesh.nFaces : 0;
    v.faces = mesh.pFaces;
    return v;
}

// The mesh with its points in FILE's coordinates, as torvane-batch measures it.
std::unique_ptr<CMesh> InFileFrame(const CMesh& mesh, const InputFrame& frame)
{
    std::unique_ptr<CMesh> copy(new CMesh(mesh));
    if (!copy->pPoints) return copy;
    const std::vector<POINT_PLY> points = PointsInInputFrame(frame, mesh);
    for (int i = 0; i < copy->nPoints; ++i) copy->pPoints[i] = points[static_cast<size_t>(i)];
    return copy;
}

// The inverse of PointsInInputFrame, in the arithmetic of CMesh::Normalisation.
void IntoFileNormalisation(CMesh* mesh, const InputFrame& frame)
{
    if (!mesh->pPoints) return;
    for (int i = 0; i < mesh->nPoints; ++i) {
        POINT_PLY& p = mesh->pPoints[i];
        // A wide frame is applied in double and rounded to float at the end, any other in float
        // throughout; swapping the two could change the last digits. With cx 10 and scale 2, an x
        // of 13 becomes 1.5.
        if (frame.wide) {
            p.x = static_cast<float>((double(p.x) - frame.cx) / frame.scale);
            p.y = static_cast<float>((double(p.y) - frame.cy) / frame.scale);
            p.z = static_cast<float>((double(p.z) - frame.cz) / frame.scale);
        } else {
            const float half = static_cast<float>(frame.scale);
            p.x = (p.x - static_cast<float>(frame.cx)) * 1.0f / half;
            p.y = (p.y - static_cast<float>(frame.cy)) * 1.0f / half;
            p.z = (p.z - static_cast<float>(frame.cz)) * 1.0f / half;
        }
    }
}

void Collect(MeasureWorker::Result& r)
{
    // A failed measure prints its reason and leaves the last good errors, line and serial in
    // place.
    if (!r.ok) {
        std::cout << "Ground truth : " << r.error << std::endl;
        return;
    }
    if (!r.metrics.facesDiffer.empty()) std::cout << "Ground truth : " << r.metrics.facesDiffer << std::endl;
    gState->working = ErrorsFromGroundTruth(r.errors, r.metrics.meanEdgeLength);
    gState->haveWorking = true;
    gState->line = MeasureLine(r.metrics.eaMeanDeg, r.metrics.evLe);
    ++gState->serial;
    std::cout << gState->line << std::endl;
}

} // namespace

const char* TakeGroundTruthArgument(int* argc, char** argv)
{
    const char* gt = nullptr;
    char* file = nullptr;
    int files = 0;
    const std::string flag = "--ground-truth";
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        // The comparison takes in the equals sign, so a longer option that merely starts with the
        // flag counts as a file.
        if (arg == flag || arg.compare(0, flag.size() + 1, flag + "=") == 0) {
            const bool joined = arg != flag;
            if (gt || (!joined && i + 1 >= *argc)) return nullptr;
            // The joined value starts 15 characters in, past the flag's 14 and the equals sign;
            // the separate form also steps i over the value.
            gt = joined ? argv[i] + flag.size() + 1 : argv[++i];
            if (*gt == '\0') return nullptr;
        } else {
            file = argv[i];
            ++files;
        }
    }
    if (!gt || files != 1) return nullptr;
    // argv is written only after every refusal, so a null return leaves it untouched. The program,
    // FILE and a flag make at least three arguments, so argv[2] exists.
    argv[1] = file;
    argv[2] = nullptr;
    *argc = 2;
    return gt;
}

bool HasGroundTruth()
{
    return gState != nullptr;
}

void LoadGroundTruth(const char* path, const InputFrame& fileFrame)
{
    // Held locally until the end: if the reader throws, the half-built state is freed and gState
    // stays as it was.
    std::unique_ptr<GroundTruthState> state(new GroundTruthState);
    state->raw.Load(path);
    state->frame = fileFrame;
    state->gt.reset(new GroundTruth(ViewOf(state->raw)));
    if (!state->gt->Problem().empty()) FatalError("torvane", ("cannot measure against " + std::string(path) + ": " + state->gt->Problem()).c_str());
    // raw keeps its own coordinates for measuring; only this copy is moved, and its normals are
    // computed after the move.
    state->shown = state->raw;
    IntoFileNormalisation(&state->shown, fileFrame);
    state->shown.ComputeNormals();

    // The original once, before the worker owns the measures.
    const std::unique_ptr<CMesh> original = InFileFrame(mesh, fileFrame);
    GroundTruthMetrics metrics;
    GroundTruthErrors errors;
    std::string error;
    // On failure original stays empty, which OriginalGroundTruthErrors turns into null.
    if (state->gt->Measure(ViewOf(*original), &metrics, &errors, &error))
        state->original = ErrorsFromGroundTruth(errors, metrics.meanEdgeLength);
    state->worker.reset(new MeasureWorker(*state->gt));
    gState = state.release();
}

const CMesh& GroundTruthShown()
{
    static const CMesh empty;
    return gState ? gState->shown : empty;
}

void MeasureWorking()
{
    if (!gState || !meshbruite.pPoints || !meshbruite.pFaces) return;
    gState->worker->Submit(InFileFrame(meshbruite, gState->frame));
    // A mesh of 49999 faces is waited for and collected right here; one of 50000 is left to the
    // worker.
    if (meshbruite.nFaces < kMeasureAheadFaces) {
        gState->worker->Wait();
        PollMeasure();
        return;
    }
    // The idle callback collects it.
    if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(idle);
}

bool PollMeasure()
{
    MeasureWorker::Result r;
    // A failed measure counts as collected too, so the caller still redraws.
    if (!gState || !gState->worker->Take(&r)) return false;
    Collect(r);
    return true;
}

bool MeasurePending()
{
    return gState && gState->worker->Pending();
}

std::string MeasureLine(double eaMeanDeg, double evLe)
{
    char line[128];
    std::snprintf(line, sizeof line, "Ground truth : ea_mean_deg %.2f, ev_le %.4f", eaMeanDeg, evLe);
    return line;
}

std::string MeasureStatusLine()
{
    if (!gState) return "";
    std::string line = gState->line.empty() ? "Ground truth :" : gState->line;
    if (MeasurePending()) line += " (measuring)";
    return line;
}

const ErrorValues* WorkingGroundTruthErrors()
{
    return gState && gState->haveWorking ? &gState->working : nullptr;
}

const ErrorValues* OriginalGroundTruthErrors()
{
    return gState && !gState->original.faceDeg.empty() ? &gState->original : nullptr;
}

unsigned MeasureSerial()
{
    return gState ? gState->serial : 0;
}

void ReleaseGroundTruth()
{
    delete gState;  // the worker first: it ends before the GroundTruth it uses
    gState = nullptr;
}

} // namespace viewer
