#ifndef TORVANE_DRAW_MESHARRAYS_H
#define TORVANE_DRAW_MESHARRAYS_H

#include <cstddef>
#include <cstdint>

#include "mesh/Mesh.h"

// The picture of CMesh::Display drawn from OpenGL 1.1 vertex arrays: the same
// triangles in the same order (each face of k >= 3 corners as the fan
// (0, j, j+1), faces in index order) with the same positions and normals, so
// the same pixels, without one glBegin/glEnd per face. Build after every
// change of the mesh or of the normal mode; Draw every frame in between.
//
// Two layouts, chosen by Build:
// - corners: one entry per fan corner, its position and its normal (the
//   face's, or its point's), drawn with glDrawArrays; 72 bytes per triangle;
// - indexed (vertex normals only): the fan's corner indices, with positions
//   and normals read from the mesh's own point array at each Draw, which is
//   why Draw takes the mesh; 12 bytes per triangle.
// The library shades an indexed vertex again unless it was named a few
// hundred corners before, so on a mesh whose faces do not follow their
// neighbours (points and faces in file order, shuffled) the indexed layout
// shades as many vertices as the corners one and reads them scattered: such
// a mesh is drawn from corners. Only the arrays of the current build are
// kept.
//
// Relies on the mesh invariants (every corner index below nPoints). A block
// that cannot be had ends the process with status 1.
class MeshArrays {
public:
    MeshArrays() = default;
    MeshArrays(const MeshArrays&) = delete;
    MeshArrays& operator=(const MeshArrays&) = delete;
    ~MeshArrays();

    // Replaces the arrays with those of the mesh for the normal mode; a mesh
    // without arrays gives arrays that draw nothing. Makes no OpenGL call.
    void Build(const CMesh& mesh, bool faceNormals);
    // Frees the arrays; Draw then draws nothing until the next Build.
    void Clear();

    // Needs a current OpenGL context. Sends the triangles of the last Build;
    // mesh must be the mesh built from. The indexed layout draws nothing when
    // mesh has no points or fewer than at Build. Leaves the vertex and normal
    // arrays disabled and changes no other GL state but the current normal.
    void Draw(const CMesh& mesh) const;

    bool FaceNormals() const { return faceNormals_; }
    bool Indexed() const { return indexed_; }
    std::size_t Triangles() const { return triangles_; }
    // Bytes held by the arrays.
    std::size_t Bytes() const { return capacity_; }

private:
    void Reserve(std::size_t bytes);

    void* block_ = nullptr;      // float[6] per corner, or uint32_t[3] per triangle
    std::size_t capacity_ = 0;   // bytes of block_
    std::size_t triangles_ = 0;
    int points_ = 0;             // the mesh's point count at Build
    bool faceNormals_ = false;
    bool indexed_ = false;
};

#endif
