#ifndef TORVANE_DRAW_SCENEDRAW_H
#define TORVANE_DRAW_SCENEDRAW_H

#include <GL/gl.h>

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

// Viewport and a 45-degree perspective for the size (height > 0).
void SceneProjection(float width, float height);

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

#endif
