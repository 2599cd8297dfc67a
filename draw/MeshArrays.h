#ifndef TORVANE_DRAW_MESHARRAYS_H
#define TORVANE_DRAW_MESHARRAYS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/Mesh.h"

// The picture of Display (draw/MeshDisplay.h) drawn from OpenGL 1.1 vertex arrays: the same
// triangles in the same order (each face of k >= 3 corners as the fan
// (0, j, j+1), faces in index order) with the same positions and normals, so
// the same pixels, without one glBegin/glEnd per face. Build after every
// change of the mesh or of the normal mode; Draw every frame in between.
//
// Each frame sends only the triangles the library could draw something of.
// When it culls faces, a triangle lying wholly inside the view volume (so
// never clipped) is left out when, under the current matrices and viewport,
// it surely faces the culled way or, with both faces filled and one sample
// per pixel, its bounds hold no pixel centre; "surely" leaves room for the
// library's float arithmetic and its sub-pixel snapping, so a triangle in
// doubt (edge-on, clipped, on a centre) is sent and decided by the library
// as before. The pixels do not change; on a closed mesh of a million
// triangles at rest about a quarter are sent.
//
// Two layouts, chosen by Build:
// - corners: each frame copies the corners of the triangles sent from the
//   mesh, position and normal (the face's, or its point's), into a block
//   drawn with glDrawArrays; nothing per triangle is kept but a mark;
// - indexed (vertex normals only): the fan's corner indices, 12 bytes per
//   triangle, with positions and normals read from the mesh's own points;
//   a frame sends the indices of the triangles kept.
// The library shades an indexed vertex again unless it was named a few
// hundred corners before, so on a mesh whose faces do not follow their
// neighbours (points and faces in file order, shuffled) the indexed layout
// shades as many vertices as the corners one and reads them scattered: such
// a mesh is drawn from corners. A frame's walk over a large mesh is shared
// among up to 8 threads, in parts of consecutive faces that keep their
// order. Only the arrays of the current build are kept.
//
// In line mode (GL_LINE for either side) a polygon of more than three
// corners shows its own outline: each fan corner carries an edge flag, so
// the fan's inner diagonals are not drawn. Such frames are drawn from
// corners, whatever the layout, with one flag byte per corner sent; filled
// and point frames send no flags and are drawn as before.
//
// A frame may also give each corner a colour, that of its face or of its
// point (DrawColours): the same triangles are sent, each corner with its
// colour from a colour array. Colours per face are drawn from corners;
// colours per point keep the layout of the build.
//
// Relies on the mesh invariants (every corner index below nPoints). A block
// that cannot be had throws torvane::Error.
class MeshArrays {
public:
    // One colour per face (perFace) or per point, four bytes each (red,
    // green, blue, alpha), count of them.
    struct DrawColours {
        const uint8_t* rgba = nullptr;
        std::size_t count = 0;
        bool perFace = false;
    };

    MeshArrays() = default;
    MeshArrays(const MeshArrays&) = delete;
    MeshArrays& operator=(const MeshArrays&) = delete;
    ~MeshArrays();

    // Replaces the arrays with those of the mesh for the normal mode; a mesh
    // without arrays gives arrays that draw nothing. Makes no OpenGL call.
    void Build(const CMesh& mesh, bool faceNormals);
    // Frees the arrays; Draw then draws nothing until the next Build.
    void Clear();

    // Needs a current OpenGL context, and no user clip plane enabled. Sends
    // the triangles of the last Build, read from mesh as it is now: it must
    // be the mesh built from. Draws nothing when mesh has no points or faces,
    // or fewer points than at Build. Leaves the vertex and normal arrays
    // disabled and changes no other GL state but the current normal.
    void Draw(const CMesh& mesh) const;
    // The same with a colour for each corner sent, read from colours (which
    // must have one for every face of the build, or every point of mesh;
    // nothing is drawn otherwise). Leaves the colour array disabled too, and
    // the current colour changed.
    void Draw(const CMesh& mesh, const DrawColours& colours) const;

    bool FaceNormals() const { return faceNormals_; }
    bool Indexed() const { return indexed_; }
    std::size_t Triangles() const { return triangles_; }
    // Bytes held by the arrays and the blocks each frame fills.
    std::size_t Bytes() const
    {
        return indexBytes_ + windowBytes_ + markBytes_ + stagingBytes_ + flagBytes_ + colourBytes_;
    }

private:
    struct WindowPoint;
    struct View;
    // A share of the faces walked by one thread.
    struct Part {
        int firstFace;
        std::size_t firstTriangle;
    };

    static bool ReadView(View* view);
    // The bytes of one corner sent: an index, or a position and a normal.
    std::size_t CornerBytes(bool fromCorners) const;
    // The block for the corners of that many triangles, grown if need be.
    void* Staging(std::size_t triangles, std::size_t cornerBytes) const;
    // The block for that many triangles' edge flags, grown if need be.
    uint8_t* Flags(std::size_t triangles) const;
    // The block for that many triangles' corner colours, grown if need be.
    uint8_t* CornerColours(std::size_t triangles) const;
    void DrawWith(const CMesh& mesh, const DrawColours* colours) const;
    void ProjectPoints(const CMesh& mesh, const View& view, int first, int last) const;
    // Calls visit(triangle, a, b, c, face, j) for each fan triangle
    // (0, j, j+1) of part p in order, and ahead(point) for the corners of
    // faces to come. An indexed build walks its indices (face and j then
    // mean nothing) unless byFaces.
    template <class Ahead, class Visit>
    void WalkPart(const CMesh& mesh, std::size_t p, bool byFaces, const Ahead& ahead, const Visit& visit) const;

    uint32_t* indices_ = nullptr;    // indexed layout: 3 per triangle
    std::size_t indexBytes_ = 0;
    WindowPoint* window_ = nullptr;  // per point, filled each culled frame
    std::size_t windowBytes_ = 0;
    uint8_t* marks_ = nullptr;       // per triangle: sent this frame
    std::size_t markBytes_ = 0;
    mutable void* staging_ = nullptr;  // the triangles a frame sends, unless all of an indexed build
    mutable std::size_t stagingBytes_ = 0;
    mutable uint8_t* flags_ = nullptr;  // line frames of polygons: per corner sent
    mutable std::size_t flagBytes_ = 0;
    mutable uint8_t* colours_ = nullptr;  // coloured frames from corners: 4 bytes per corner sent
    mutable std::size_t colourBytes_ = 0;
    std::vector<Part> parts_;  // and one past the end
    std::size_t triangles_ = 0;
    int points_ = 0;  // the mesh's point count at Build
    int faces_ = 0;   // and its face count
    bool faceNormals_ = false;
    bool indexed_ = false;
    bool polygons_ = false;  // a face of more than three corners
};

#endif
