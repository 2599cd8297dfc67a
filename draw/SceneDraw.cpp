#include "draw/SceneDraw.h"

#include <GL/glu.h>

#include "draw/MeshDisplay.h"

void SceneProjection(float width, float height)
{
    glViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, width / height, 0.1, 100.0);
}

void SceneInitGL(GLenum frontFace, float width, float height)
{
    glEnable(GL_CULL_FACE);
    glFrontFace(frontFace);
    glPolygonMode(GL_FRONT, GL_FILL);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    SceneProjection(width, height);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // Given under the camera transform: the light stays fixed to the viewer.
    const GLfloat ambient[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat position[] = {-50.0f, 50.0f, -50.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

namespace {

template <class DrawMesh>
void DrawPosed(const ScenePose& pose, DrawMesh drawMesh)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, pose.zoom);
    glRotatef(pose.spinX, 1.0f, 0.0f, 0.0f);
    glRotatef(pose.spinY, 0.0f, 1.0f, 0.0f);

    const GLfloat ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 25.0f);

    drawMesh();
    glPopMatrix();
}

} // namespace

void SceneDrawModel(const CMesh& shown, bool faceNormals, const ScenePose& pose)
{
    DrawPosed(pose, [&] { Display(shown, faceNormals); });
}

void SceneDrawModel(const CMesh& shown, const MeshArrays& arrays, const ScenePose& pose)
{
    DrawPosed(pose, [&] { arrays.Draw(shown); });
}
