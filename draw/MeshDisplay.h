#ifndef TORVANE_DRAW_MESHDISPLAY_H
#define TORVANE_DRAW_MESHDISPLAY_H

#include "mesh/Mesh.h"

// Draws every face of the mesh as its own GL_TRIANGLES batch in immediate
// mode with the face (true) or vertex normals; a face of k corners goes as
// the fan (0, j, j + 1), j = 1 .. k - 2; in line mode (GL_LINE for either
// side) with edge flags, so that a polygon shows its outline and not the
// fan's inner diagonals. Needs a current OpenGL context. Changes no GL state
// but the current normal (the edge flag is left on, its default). Without
// arrays, makes no GL call. The reference that draw/MeshArrays.h is held to.
void Display(const CMesh& mesh, bool faceNormals);

#endif
