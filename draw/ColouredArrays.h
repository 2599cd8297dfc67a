#ifndef TORVANE_DRAW_COLOUREDARRAYS_H
#define TORVANE_DRAW_COLOUREDARRAYS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/MeshArrays.h"
#include "draw/MeshColours.h"
#include "mesh/Mesh.h"

// A mesh in colour, drawn through MeshArrays: the triangles of its plain
// picture (each face of k >= 3 corners as the fan (0, j, j+1), faces in
// index order, with the same culling of what cannot show), every corner with
// its position, its normal (the face's, or its point's) and its colour (the
// face's, or its point's, from ElementColours). Build after every change of
// the mesh, of its colours or of the normal mode; Draw every frame in
// between. Draw reads the positions and normals from the mesh given to
// Build, which must outlive the build and keep its points and faces until
// the next Build or Clear.
//
// Relies on the mesh invariants (every corner index below nPoints). Memory
// that cannot be had throws torvane::Error or std::bad_alloc.
class ColouredArrays {
public:
    // An element without a colour (colours shorter than the mesh) is kNoValue.
    void Build(const CMesh& mesh, bool faceNormals, const ElementColours& colours);
    void Clear();

    // Needs a current OpenGL context. Sends the triangles of the last Build
    // that can show with GL_COLOR_MATERIAL on for the front's ambient and
    // diffuse colour; leaves the arrays disabled and GL_COLOR_MATERIAL off.
    void Draw() const;

    std::size_t Triangles() const { return arrays_.Triangles(); }
    bool Empty() const { return arrays_.Triangles() == 0; }

private:
    MeshArrays arrays_;
    std::vector<uint8_t> rgba_;  // red, green, blue, 255 per face or point
    bool perFace_ = false;
    const CMesh* mesh_ = nullptr;
};

#endif
