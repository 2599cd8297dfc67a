#include "draw/MeshDisplay.h"

#include <GL/gl.h>

// The reference drawing, in immediate mode: each face its own batch, a face
// of k corners as the fan (0, j, j+1), j = 1 .. k-2, so a triangle is sent as
// its three corners and a larger polygon is drawn whole. In line mode edge
// flags keep a polygon's outline without the fan's inner diagonals; points
// and filled faces are drawn without them, as they always were (a corner
// whose flag is off is no point of point mode).
void Display(const CMesh& mesh, bool faceNormals)
{
    if (!mesh.pFaces || !mesh.pPoints) return;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    const bool outline = polygonMode[0] == GL_LINE || polygonMode[1] == GL_LINE;
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        if (f.nVertex < 3) continue;
        glBegin(GL_TRIANGLES);
        if (faceNormals) glNormal3f(f.nx, f.ny, f.nz);
        for (int j = 1; j + 1 < f.nVertex; ++j) {
            const uint32_t corners[3] = {f.pVertex[0], f.pVertex[j], f.pVertex[j + 1]};
            // Each flag marks the edge from its corner to the next.
            const bool edges[3] = {j == 1, true, j + 2 == f.nVertex};
            for (int c = 0; c < 3; ++c) {
                const POINT_PLY& p = mesh.pPoints[corners[c]];
                if (!faceNormals) glNormal3f(p.nx, p.ny, p.nz);
                if (outline && f.nVertex > 3) glEdgeFlag(edges[c] ? GL_TRUE : GL_FALSE);
                glVertex3f(p.x, p.y, p.z);
            }
        }
        glEnd();
        if (outline && f.nVertex > 3) glEdgeFlag(GL_TRUE);
    }
}
