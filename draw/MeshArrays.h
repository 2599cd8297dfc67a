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
// per pixel, no pixel centre lies in it: its bounds hold none, or each of
// the few they hold lies beyond one of its edges. "Surely" leaves room for
// the library's float arithmetic and its sub-pixel snapping, so a triangle
// in doubt (edge-on, clipped, on or near a centre) is sent and decided by
// the library as before. The pixels do not change; on a closed mesh of a
// million triangles at rest about a tenth are sent, with noise about a
// quarter.
//
// Each frame copies the corners of the triangles sent from the mesh,
// position and normal (the face's, or its point's), into a block drawn with
// glDrawArrays; nothing per triangle is kept but a mark. (Indices into the
// mesh's own points, fewer bytes, were measured slower: the library shades
// and sets up each indexed triangle at more cost than three corners sent
// in a row.) A frame's walk over a large mesh is shared among up to 8
// threads, in parts of consecutive faces that keep their order. The choice
// of a culled frame is kept for the next while no point moves in the window
// and the culling is the same: such a frame only copies the corners again
// (normals may have changed). Only the arrays of the current build are kept.
//
// In line mode (GL_LINE for either side) a polygon of more than three
// corners shows its own outline: each fan corner carries an edge flag, so
// the fan's inner diagonals are not drawn, one flag byte per corner sent;
// filled and point frames send no flags.
//
// A frame may also give each corner a colour, that of its face or of its
// point (DrawColours): the same triangles are sent, each corner with its
// colour from a colour array, four bytes per corner sent.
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
    std::size_t Triangles() const { return triangles_; }
    // Bytes held by the arrays and the blocks each frame fills.
    std::size_t Bytes() const
    {
        return windowBytes_ + markBytes_ + stagingBytes_ + flagBytes_ + colourBytes_;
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
    // The block for the corners of that many triangles, grown if need be.
    float* Staging(std::size_t triangles) const;
    // The block for that many triangles' edge flags, grown if need be.
    uint8_t* Flags(std::size_t triangles) const;
    // The block for that many triangles' corner colours, grown if need be.
    uint8_t* CornerColours(std::size_t triangles) const;
    void DrawWith(const CMesh& mesh, const DrawColours* colours) const;
    // Writes the window positions of points [first, last); true when one of
    // them differs from what was there (looked at only when watch).
    bool ProjectPoints(const CMesh& mesh, const View& view, int first, int last, bool watch) const;
    // Calls visit(triangle, a, b, c, face, j) for each fan triangle
    // (0, j, j+1) of part p in order, and ahead(point) for the corners of
    // faces to come.
    template <class Ahead, class Visit>
    void WalkPart(const CMesh& mesh, std::size_t p, const Ahead& ahead, const Visit& visit) const;

    WindowPoint* window_ = nullptr;  // per point, filled each culled frame
    std::size_t windowBytes_ = 0;
    uint8_t* marks_ = nullptr;       // per triangle: sent this frame
    std::size_t markBytes_ = 0;
    mutable float* staging_ = nullptr;  // the corners a frame sends
    mutable std::size_t stagingBytes_ = 0;
    mutable uint8_t* flags_ = nullptr;  // line frames of polygons: per corner sent
    mutable std::size_t flagBytes_ = 0;
    mutable uint8_t* colours_ = nullptr;  // coloured frames from corners: 4 bytes per corner sent
    mutable std::size_t colourBytes_ = 0;
    std::vector<Part> parts_;  // and one past the end
    // The last culled frame's choice: its marks are valid (marksHeld_), the
    // culling it was made under (front, back, counter-clockwise fronts,
    // filled) and the triangles each part sent, summed.
    mutable bool marksHeld_ = false;
    mutable bool heldView_[4] = {false, false, false, false};
    mutable std::vector<std::size_t> heldOffset_;
    std::size_t triangles_ = 0;
    int points_ = 0;  // the mesh's point count at Build
    int faces_ = 0;   // and its face count
    bool faceNormals_ = false;
    bool polygons_ = false;  // a face of more than three corners
};

#endif
