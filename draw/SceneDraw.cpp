/*
 * Sets up the fixed-function OpenGL state and draws posed frames on top of it. SceneInitGL has to
 * come first: it leaves the camera in the modelview matrix, and each frame multiplies its pose
 * onto that camera. The model-drawing functions share DrawPosed and differ in what they draw
 * inside it. With several views, one is set by SceneViewAt at column 0, drawn, and moved by
 * SceneCopyColumns before the next is drawn over it; SceneWhole then returns to the full window.
 */
#include "draw/SceneDraw.h"

#include <GL/glu.h>

#include "draw/MeshDisplay.h"

// Leaves the matrix mode at GL_PROJECTION, so callers switch back to GL_MODELVIEW themselves.
void SceneProjection(float width, float height)
{
    glViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, width / height, 0.1, 100.0);
}

void SceneViewAt(int left, int width, int height)
{
    // glClear ignores the viewport but obeys the scissor box, which keeps a frame's clear inside
    // its own view.
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, 0, width, height);
    glViewport(left, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Divided as floats: in integers 800 / 600 would give an aspect of 1.
    gluPerspective(45.0, static_cast<float>(width) / static_cast<float>(height), 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

void SceneWhole(float width, float height)
{
    glDisable(GL_SCISSOR_TEST);
    SceneProjection(width, height);
    glMatrixMode(GL_MODELVIEW);
}

void SceneCopyColumns(int width, int height, int toLeft, int windowWidth)
{
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    // The target columns may lie outside the view's scissor box, which would discard the copy.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, windowWidth, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit a pixel, so toLeft names a window column; it must lie within the window, or the
    // raster position is invalid and nothing is copied.
    gluOrtho2D(0.0, windowWidth, 0.0, height);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRasterPos2i(toLeft, 0);
    glCopyPixels(0, 0, width, height, GL_COLOR);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (lit) glEnable(GL_LIGHTING);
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
    // Looking down +z with y up puts world +x on the left of the picture.
    gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    SceneLightLook(LightLook::Standard);
    // Given under the camera transform: the light stays fixed to the viewer.
    const GLfloat position[] = {-50.0f, 50.0f, -50.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

// Light colours, unlike the position, are not transformed by the modelview matrix, so this may be
// called between frames.
void SceneLightLook(LightLook look)
{
    const bool soft = look == LightLook::Soft;
    const GLfloat ambient[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat d = soft ? 0.75f : 1.0f;
    const GLfloat s = soft ? 0.25f : 1.0f;
    const GLfloat diffuse[] = {d, d, d, 1.0f};
    const GLfloat specular[] = {s, s, s, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

namespace {

const GLfloat kHalf[] = {0.5f, 0.5f, 0.5f, 1.0f};
const GLfloat kNone[] = {0.0f, 0.0f, 0.0f, 1.0f};

template <class DrawMesh>
void DrawPosed(const ScenePose& pose, DrawMesh drawMesh)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // A vertex meets these in reverse: turned about Y, then about X, then moved along z, so the
    // mesh turns about its own origin.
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

void SceneDrawColoured(const ColouredArrays& arrays, const ScenePose& pose)
{
    DrawPosed(pose, [&] {
        // Saves light and material together, so the look chosen by SceneLightLook survives this
        // frame.
        glPushAttrib(GL_LIGHTING_BIT);
        glLightfv(GL_LIGHT0, GL_AMBIENT, kHalf);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, kHalf);
        // Has to follow DrawPosed's material, whose specular is white.
        glMaterialfv(GL_FRONT, GL_SPECULAR, kNone);
        arrays.Draw();
        glPopAttrib();
    });
}

void SceneDrawColourBar(const ColourBar& bar, int viewWidth, int viewHeight)
{
    if (bar.image.rgba.empty()) return;
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    // Drops only pixels of alpha 0; no blending is turned on here.
    glAlphaFunc(GL_GREATER, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, viewWidth, 0.0, viewHeight);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The picture's rows run top down: drawn downward from its top edge.
    glRasterPos2i(bar.left, viewHeight - bar.top);
    // Rows now go downward: with viewHeight 600 and top 20 the raster position is y = 580, and the
    // first row fills pixel row 579.
    glPixelZoom(1.0f, -1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(bar.image.width, bar.image.height, GL_RGBA, GL_UNSIGNED_BYTE, bar.image.rgba.data());
    // The zoom also governs glCopyPixels, so SceneCopyColumns would flip its view if this stayed
    // at -1.
    glPixelZoom(1.0f, 1.0f);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_ALPHA_TEST);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (lit) glEnable(GL_LIGHTING);
}
