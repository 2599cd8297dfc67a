#include "app/Viewer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/InputProblem.h"
#include "mesh/MeshPipeline.h"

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

namespace {

// The reader ends the process on a file it cannot open, with its own lines;
// the system's reason follows them, as torvane-batch gives it.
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
    LoadAsViewer(&mesh, path);
    gOpenProblem.clear();
    meshbruite = mesh;
    viewer::MeshChanged();
}

void myRelease()
{
    mesh.Release();
    meshbruite.Release();
    viewer::FreeArrays();
}
