#include <GL/freeglut.h>

#include <chrono>
#include <thread>

#include "app/GroundTruthView.h"
#include "app/LongPass.h"
#include "app/MenuRun.h"
#include "app/Viewer.h"
#include "draw/SceneDraw.h"

void Reshape(int w, int h)
{
    // A minimised window reports height 0; its aspect would divide by zero.
    if (h == 0) return;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    SceneProjection(width, height);
    viewer::RequestFrame();
}

void myInitGL()
{
    SceneInitGL(culling, width, height);
}

void idle()
{
    // A long pass on its own thread: nothing else touches the working copy
    // until it is over.
    if (viewer::LongPassPending()) {
        if (viewer::PollLongPass()) {
            viewer::MeshChanged();
            viewer::RequestFrame();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
    }
    // A measure of a large mesh ends on its own thread: its line and
    // colours are shown from here.
    if (viewer::PollMeasure()) viewer::RequestFrame();
    if (!viewer::RunPending() && viewer::MeasurePending()) {
        // Waiting on the measure alone: not a turn of the loop at full speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    if (!viewer::RunPending()) {
        // Without an idle callback the main loop waits for events: at rest
        // the viewer takes no time.
        if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(nullptr);
        return;
    }
    viewer::RunOnePass();
    // A pass begun on the pass thread is not over: the mesh is not to be read.
    if (!viewer::LongPassPending()) viewer::MeshChanged();
    viewer::RequestFrame();
}

namespace viewer {

void RequestFrame()
{
    if (glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) glutPostRedisplay();
}

} // namespace viewer
