#include "draw/ColouredArrays.h"

#include <GL/gl.h>

void ColouredArrays::Build(const CMesh& mesh, bool faceNormals, const ElementColours& colours)
{
    corners_.clear();
    if (!mesh.pPoints || !mesh.pFaces) return;
    size_t triangles = 0;
    for (int f = 0; f < mesh.nFaces; ++f)
        if (mesh.pFaces[f].nVertex >= 3) triangles += mesh.pFaces[f].nVertex - 2u;
    corners_.reserve(3 * triangles);
    auto colourOf = [&](size_t i) { return i < colours.colours.size() ? colours.colours[i] : kNoValue; };
    for (int f = 0; f < mesh.nFaces; ++f) {
        const FACE_PLY& face = mesh.pFaces[f];
        const Rgb8 faceColour = colourOf(static_cast<size_t>(f));
        for (int j = 1; j + 1 < face.nVertex; ++j) {
            for (const uint32_t k : {face.pVertex[0], face.pVertex[j], face.pVertex[j + 1]}) {
                const POINT_PLY& p = mesh.pPoints[k];
                const Rgb8 c = colours.perFace ? faceColour : colourOf(k);
                Corner corner{p.x, p.y, p.z, p.nx, p.ny, p.nz, {c.r, c.g, c.b, 255}};
                if (faceNormals) {
                    corner.nx = face.nx;
                    corner.ny = face.ny;
                    corner.nz = face.nz;
                }
                corners_.push_back(corner);
            }
        }
    }
}

void ColouredArrays::Clear()
{
    std::vector<Corner>().swap(corners_);
}

void ColouredArrays::Draw() const
{
    if (corners_.empty()) return;
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const GLsizei stride = sizeof(Corner);
    glVertexPointer(3, GL_FLOAT, stride, &corners_[0].x);
    glNormalPointer(GL_FLOAT, stride, &corners_[0].nx);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, corners_[0].rgba);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners_.size()));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
}
