#include "draw/MeshDisplay.h"

#include <GL/gl.h>

#include <initializer_list>

// The reference drawing, in immediate mode: each face its own batch, a face
// of k corners as the fan (0, j, j+1), j = 1 .. k-2, so a triangle is sent as
// its three corners and a larger polygon is drawn whole.
void Display(const CMesh& mesh, bool faceNormals)
{
    if (!mesh.pFaces || !mesh.pPoints) return;
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        if (f.nVertex < 3) continue;
        glBegin(GL_TRIANGLES);
        if (faceNormals) glNormal3f(f.nx, f.ny, f.nz);
        for (int j = 1; j + 1 < f.nVertex; ++j) {
            for (const uint32_t corner : {f.pVertex[0], f.pVertex[j], f.pVertex[j + 1]}) {
                const POINT_PLY& p = mesh.pPoints[corner];
                if (!faceNormals) glNormal3f(p.nx, p.ny, p.nz);
                glVertex3f(p.x, p.y, p.z);
            }
        }
        glEnd();
    }
}
