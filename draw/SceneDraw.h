#ifndef TORVANE_DRAW_SCENEDRAW_H
#define TORVANE_DRAW_SCENEDRAW_H

#include <GL/gl.h>

#include "draw/ColourBar.h"
#include "draw/ColouredArrays.h"
#include "draw/MeshArrays.h"
#include "mesh/Mesh.h"

// The viewer's picture without its window: the fixed rendering state, the
// camera and light, the projection and one frame's model. The viewer and
// off-screen pictures draw through these, so both show the same pixels for
// the same state. Every call needs a current OpenGL context.

// Culling, depth test, smooth shading, black clear colour, the camera at the
// origin looking down +z and the one positional light fixed to it; then the
// projection for the size. Leaves the matrix mode at GL_MODELVIEW.
void SceneInitGL(GLenum frontFace, float width, float height);

// The colours of the one light. The standard look is SceneInitGL's: every
// term at 1, so a face turned to the light reaches white (material ambient
// 0.1, diffuse 0.8 and specular 1 add up past 1). The soft look dims the
// diffuse term to 0.75 and the specular to 0.25: the brightest point reaches
// 0.02 + 0.1 + 0.6 + 0.25 = 0.97 (the first term the library's default
// ambient light on the material), so shape stays visible on lit faces.
// Position and every other state are left as they are.
enum class LightLook { Standard, Soft };
void SceneLightLook(LightLook look);

// Viewport and a 45-degree perspective for the size (height > 0).
void SceneProjection(float width, float height);

// One view of several in a window: the viewport and the scissor box of
// width x height pixels from column left, the scissor test on, and the
// projection of SceneProjection for that size. At column 0 a frame drawn
// after it is, inside the box, the same pixels as in a window of that size
// (elsewhere the viewport's offset may round vertices otherwise: draw at 0
// and move the view with SceneCopyColumns). SceneWhole turns the scissor
// test off again for the window's own size.
void SceneViewAt(int left, int width, int height);
void SceneWhole(float width, float height);
// Copies the colour of columns 0 .. width - 1 (all rows up to height) to
// the columns from toLeft, pixel for pixel, in a window windowWidth wide:
// a view drawn at the left edge and moved, so that its pixels are those of
// a window of its size (a viewport at another column may round its
// vertices otherwise). Turns the scissor test off; lighting, depth test and
// the matrices are restored and the matrix mode left at GL_MODELVIEW.
void SceneCopyColumns(int width, int height, int toLeft, int windowWidth);

// Where the model stands: its distance from the eye and its two rotations in
// degrees, about X first, then about Y.
struct ScenePose {
    float zoom;
    float spinX;
    float spinY;
};

// Clears colour and depth, then draws the mesh under the pose with the front
// material, through Display (draw/MeshDisplay.h) with face (true) or vertex normals: the
// reference picture. The modelview matrix is left as it was.
void SceneDrawModel(const CMesh& shown, bool faceNormals, const ScenePose& pose);

// The same frame and the same pixels from arrays built from shown
// (MeshArrays::Build with the normal mode wanted): what the viewer draws.
void SceneDrawModel(const CMesh& shown, const MeshArrays& arrays, const ScenePose& pose);

// The frame of a colour mode: cleared, the coloured arrays under the pose.
// The colours are lit so that they never saturate: the light's ambient and
// diffuse at half strength, the material's colour that of the element and
// no specular highlight, so a face gives half its colour when lit edge-on
// and its whole colour when it faces the light. The light and material are
// restored as they were.
void SceneDrawColoured(const ColouredArrays& arrays, const ScenePose& pose);

// Puts the colour bar's picture into the current view (viewWidth x
// viewHeight pixels) at its place, pixel for pixel, over what is drawn;
// its transparent pixels leave the frame as it is. Lighting, depth test
// and the matrices are restored; the matrix mode is left at GL_MODELVIEW.
void SceneDrawColourBar(const ColourBar& bar, int viewWidth, int viewHeight);

#endif
