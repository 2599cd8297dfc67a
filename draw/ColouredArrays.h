#ifndef TORVANE_DRAW_COLOUREDARRAYS_H
#define TORVANE_DRAW_COLOUREDARRAYS_H

#include <cstddef>
#include <vector>

#include "draw/MeshColours.h"
#include "mesh/Mesh.h"

// A mesh in colour, drawn from one OpenGL 1.1 vertex array of corners: each
// face of k >= 3 corners as the fan (0, j, j+1), faces in index order, every
// corner with its position, its normal (the face's, or its point's) and its
// colour (the face's, or its point's, from ElementColours). Build after every
// change of the mesh, of its colours or of the normal mode; Draw every frame
// in between. Unlike MeshArrays every triangle is sent each frame: the
// colour modes are for looking closely, not for the largest meshes.
//
// Relies on the mesh invariants (every corner index below nPoints). Memory
// that cannot be had throws std::bad_alloc.
class ColouredArrays {
public:
    // An element without a colour (colours shorter than the mesh) is kNoValue.
    void Build(const CMesh& mesh, bool faceNormals, const ElementColours& colours);
    void Clear();

    // Needs a current OpenGL context. Sends the triangles of the last Build
    // with GL_COLOR_MATERIAL on for the front's ambient and diffuse colour;
    // leaves the arrays disabled and GL_COLOR_MATERIAL off.
    void Draw() const;

    std::size_t Triangles() const { return corners_.size() / 3; }
    bool Empty() const { return corners_.empty(); }

private:
    struct Corner {
        float x, y, z;
        float nx, ny, nz;
        unsigned char rgba[4];
    };
    std::vector<Corner> corners_;
};

#endif
