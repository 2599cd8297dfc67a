#include "app/Viewer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/History.h"
#include "app/Undo.h"
#include "formats/InputProblem.h"
#include "app/GroundTruthView.h"
#include "mesh/InputFrame.h"

bool bBruit = true;
float fBruit = kNoiseAmplitude;
GLenum culling = GL_CCW;
float width = 800.0f;
float height = 600.0f;
float Zoom = 3.0f;
// Defined in this order: mesh is constructed first and destroyed last.
CMeshAdjacent mesh(nullptr);
CMeshAdjacent meshbruite(nullptr);
bool bFlat = false;
bool aide = false;
int mode = 0;
float SpinX = 0.0f;
float SpinY = 0.0f;

namespace viewer {

InputFrame inputFrame;

} // namespace viewer

namespace {

// The reader's error ends the program on a file it cannot open (support/TopLevel.h);
// the system's reason follows its lines, as torvane-batch gives it.
std::string gOpenProblem;

void ReportOpenProblem()
{
    if (!gOpenProblem.empty()) std::fprintf(stderr, "torvane: cannot open %s\n", gOpenProblem.c_str());
}

} // namespace

void myCreate(const char* path)
{
    const std::string problem = InputProblem(path);
    if (!problem.empty()) {
        gOpenProblem = std::string(path) + ": " + problem;
        std::atexit(ReportOpenProblem);
    }
    LoadAsViewerWithFrame(&mesh, path, &viewer::inputFrame);
    gOpenProblem.clear();
    meshbruite = mesh;
    viewer::WorkingHistory().Clear();
    viewer::ClearUndo();
    viewer::MeshChanged();
}

void myRelease()
{
    viewer::ReleaseGroundTruth();
    mesh.Release();
    meshbruite.Release();
    viewer::WorkingHistory().Clear();
    viewer::ClearUndo();
    viewer::FreeArrays();
}
