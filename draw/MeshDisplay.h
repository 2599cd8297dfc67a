#ifndef TORVANE_DRAW_MESHDISPLAY_H
#define TORVANE_DRAW_MESHDISPLAY_H

#include "mesh/Mesh.h"

// Draws every face of the mesh as its own GL_TRIANGLES batch in immediate
// mode with the face (true) or vertex normals; a face of k corners goes as
// the fan (0, j, j + 1), j = 1 .. k - 2. Needs a current OpenGL context.
// Changes no GL state but the current normal. Without arrays, makes no GL
// call. The reference that draw/MeshArrays.h is held to.
void Display(const CMesh& mesh, bool faceNormals);

#endif
