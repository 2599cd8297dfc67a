#include <GL/freeglut.h>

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
    if (!viewer::RunPending()) {
        // Without an idle callback the main loop waits for events: at rest
        // the viewer takes no time.
        if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(nullptr);
        return;
    }
    viewer::RunOnePass();
    viewer::MeshChanged();
    viewer::RequestFrame();
}

namespace viewer {

void RequestFrame()
{
    if (glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) glutPostRedisplay();
}

} // namespace viewer
