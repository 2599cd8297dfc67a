/*
 * Sends the mesh to OpenGL in immediate mode, one glBegin/glEnd pair per face.
 */
#include <GL/gl.h>

#include "mesh/Mesh.h"

void CMesh::Display(bool faceNormals) const
{
    if (!pFaces || !pPoints) return;
    for (int i = 0; i < nFaces; ++i) {
        const FACE_PLY& f = pFaces[i];
        glBegin(GL_TRIANGLES);
        // GL keeps the current normal, so one call covers the corners that follow.
        if (faceNormals) glNormal3f(f.nx, f.ny, f.nz);
        for (int j = 0; j < f.nVertex; ++j) {
            const POINT_PLY& p = pPoints[f.pVertex[j]];
            if (!faceNormals) glNormal3f(p.nx, p.ny, p.nz);
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
}
