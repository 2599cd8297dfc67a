#include <GL/glut.h>

#include "app/Viewer.h"
#include "draw/SceneDraw.h"

void Reshape(int w, int h)
{
    // A minimised window reports height 0; its aspect would divide by zero.
    if (h == 0) return;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    SceneProjection(width, height);
}

void myInitGL()
{
    SceneInitGL(culling, width, height);
}

void idle()
{
    glutPostRedisplay();
}
