#include "draw/MeshArrays.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/CheckedAlloc.h"
#include "support/InParallel.h"

struct MeshArrays::WindowPoint {
    float x, y;        // window coordinates, pixel centres at half-integers
    uint32_t inside;   // nonzero: inside the view volume, clear of its faces
};

struct MeshArrays::View {
    double m[16];        // projection times modelview, column-major
    double sx, sy;       // half the viewport's size
    double cx, cy;       // the viewport's centre
    double frontSign;    // +1 when counter-clockwise faces are front faces
    bool cullFront, cullBack;
    bool filled;         // both faces filled, one sample per pixel
};

namespace {

// A corner sent: its position, then its normal.
const std::size_t kCornerFloats = 6;
const std::size_t kCornerBytes = kCornerFloats * sizeof(float);

// Corners sent per draw call: the counts and offsets of a mesh of up to 253
// triangles per face overflow GLsizei, a call's never does. A multiple of
// three, so no triangle is split. The library pays for every call, so a call
// takes as many as it can.
const std::size_t kCornersPerCall = 3 << 24;

// How far ahead a walk over the faces asks for their points.
const int kPrefetchFaces = 16;

// Each frame's walk is shared among threads, one part each, when there is
// enough of it to repay starting them.
const std::size_t kFacesPerPart = 1 << 14;

std::size_t PartCount(std::size_t faces)
{
    return ParallelParts(faces, kFacesPerPart);
}

void* Replace(void* block, std::size_t* bytes, std::size_t wanted)
{
    // A rebuild of the same mesh (after noise or a filter) keeps its blocks.
    if (block && *bytes == wanted) return block;
    std::free(block);
    *bytes = wanted;
    return wanted == 0 ? nullptr : MeshMalloc(wanted, 1, "(MeshArrays)");
}

} // namespace

// The view the library will draw under, when it culls faces; false when it
// does not, or when no context answers (the values stay as set here).
bool MeshArrays::ReadView(View* view)
{
    if (glIsEnabled(GL_CULL_FACE) != GL_TRUE) return false;
    GLint cullMode = 0, frontFace = 0, samples = 1;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    view->cullFront = cullMode == GL_FRONT || cullMode == GL_FRONT_AND_BACK;
    view->cullBack = cullMode == GL_BACK || cullMode == GL_FRONT_AND_BACK;
    if (!(view->cullFront || view->cullBack) || (frontFace != GL_CCW && frontFace != GL_CW)) return false;
    if (viewport[2] <= 0 || viewport[3] <= 0) return false;
    view->frontSign = frontFace == GL_CCW ? 1.0 : -1.0;
    view->sx = 0.5 * viewport[2];
    view->sy = 0.5 * viewport[3];
    view->cx = viewport[0] + view->sx;
    view->cy = viewport[1] + view->sy;
    view->filled = polygonMode[0] == GL_FILL && polygonMode[1] == GL_FILL && samples == 0 &&
                   glIsEnabled(GL_POLYGON_SMOOTH) != GL_TRUE;
    double model[16], projection[16];
    std::fill(model, model + 16, 0.0);
    std::fill(projection, projection + 16, 0.0);
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * model[c * 4 + k];
            view->m[c * 4 + r] = sum;
        }
    }
    return true;
}

namespace {

// How far the library's float arithmetic and its snapping of corners to the
// rasteriser's sub-pixel grid may move a corner, in pixels, with room to
// spare.
const double kDoubt = 1.0 / 32.0;

// The floor of a window coordinate, without a library call.
inline long Floor(double v)
{
    const long i = static_cast<long>(v);
    return i - (v < static_cast<double>(i));
}

// A triangle whose box, widened by the doubt, holds more pixel centres than
// this is sent without looking at them one by one: small triangles are the
// many that show nothing.
const long kMostCentres = 16;

// Below this twice-area (square pixels) the triangle's orientation is left
// in doubt, and with it which side of each edge is inside.
const double kLeastArea = 1e-6;

// Room for the double rounding of an edge's value at a centre: far below
// the doubt's share, far above the rounding of a few dozen pixels' products.
const double kRoundOff = 1e-6;

// True when no pixel centre lies in the triangle or within the doubt of it.
// Moving each corner by at most kDoubt along x and along y moves every point
// of the triangle by no more, so a centre lying beyond one edge's line by
// more than kDoubt (|ex| + |ey|) (the most such a move changes the edge's
// value) is outside the triangle the library rasterises (Pineda 1988, edge
// functions). twice is the signed double area, ux * vy - uy * vx.
template <class Point>
inline bool NoCentreCovered(const Point& a, const Point& b, const Point& c, double twice)
{
    const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // The centres i + 1/2, j + 1/2 within the box widened by the doubt.
    const long x0 = Floor(minX - kDoubt - 0.5) + 1, x1 = Floor(maxX + kDoubt - 0.5);
    const long y0 = Floor(minY - kDoubt - 0.5) + 1, y1 = Floor(maxY + kDoubt - 0.5);
    if (x1 < x0 || y1 < y0) return true;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMostCentres || std::fabs(twice) < kLeastArea) return false;
    const double s = twice > 0.0 ? 1.0 : -1.0;  // inside is where every edge's value is >= 0
    const Point* corner[3] = {&a, &b, &c};
    double ex[3], ey[3], first[3];
    for (int k = 0; k < 3; ++k) {
        const Point& p = *corner[k];
        const Point& q = *corner[k == 2 ? 0 : k + 1];
        ex[k] = s * (static_cast<double>(q.x) - p.x);
        ey[k] = s * (static_cast<double>(q.y) - p.y);
        // The edge's value at the first centre, plus what the doubt may add.
        first[k] = ex[k] * (y0 + 0.5 - p.y) - ey[k] * (x0 + 0.5 - p.x) +
                   kDoubt * (std::fabs(ex[k]) + std::fabs(ey[k])) + kRoundOff;
    }
    for (long j = 0; j <= y1 - y0; ++j) {
        for (long i = 0; i <= x1 - x0; ++i) {
            const double dx = static_cast<double>(i), dy = static_cast<double>(j);
            if (first[0] + dy * ex[0] - dx * ey[0] >= 0.0 && first[1] + dy * ex[1] - dx * ey[1] >= 0.0 &&
                first[2] + dy * ex[2] - dx * ey[2] >= 0.0)
                return false;
        }
    }
    return true;
}

// True when the library would draw nothing of the triangle whatever its
// rounding: all corners inside the view volume, and either a signed area
// well beyond what the rounding can turn around on the culled side, or, when
// faces are filled, no pixel centre that the triangle could cover.
template <class Point, class View>
inline bool SurelyUnseen(const Point& a, const Point& b, const Point& c, const View& view)
{
    if (!(a.inside && b.inside && c.inside)) return false;
    const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y;
    const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y;
    const double twice = ux * vy - uy * vx;
    const double area = twice * view.frontSign;  // > 0 for a front face
    const double doubt = 2.0 * kDoubt * (std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy)) + 0.01;
    if ((view.cullBack && area < -doubt) || (view.cullFront && area > doubt)) return true;
    return view.filled && NoCentreCovered(a, b, c, twice);
}

} // namespace

MeshArrays::~MeshArrays()
{
    Clear();
}

void MeshArrays::Clear()
{
    std::free(window_);
    std::free(marks_);
    std::free(staging_);
    std::free(flags_);
    flags_ = nullptr;
    flagBytes_ = 0;
    std::free(colours_);
    colours_ = nullptr;
    colourBytes_ = 0;
    polygons_ = false;
    window_ = nullptr;
    marks_ = nullptr;
    staging_ = nullptr;
    windowBytes_ = markBytes_ = stagingBytes_ = 0;
    parts_.clear();
    heldOffset_.clear();
    marksHeld_ = false;
    triangles_ = 0;
    points_ = 0;
    faces_ = 0;
}

void MeshArrays::Build(const CMesh& mesh, bool faceNormals)
{
    faceNormals_ = faceNormals;
    if (!mesh.pFaces || !mesh.pPoints) {
        Clear();
        return;
    }
    points_ = mesh.nPoints;
    faces_ = mesh.nFaces;
    marksHeld_ = false;

    // Parts of about the same number of faces (a face has at least one fan
    // triangle, or none), each knowing its first fan triangle, and one more
    // part past the end: one walk, which also counts the triangles.
    const std::size_t parts = PartCount(static_cast<std::size_t>(mesh.nFaces));
    parts_.resize(parts + 1);
    std::size_t triangle = 0;
    polygons_ = false;
    for (std::size_t p = 0, i = 0; p <= parts; ++p) {
        const int first = static_cast<int>(static_cast<long long>(mesh.nFaces) * static_cast<long long>(p) /
                                           static_cast<long long>(parts));
        for (; static_cast<int>(i) < first; ++i) {
            if (mesh.pFaces[i].nVertex >= 3) triangle += mesh.pFaces[i].nVertex - 2u;
            polygons_ = polygons_ || mesh.pFaces[i].nVertex > 3;
        }
        parts_[p] = Part{first, triangle};
    }
    triangles_ = triangle;

    window_ = static_cast<WindowPoint*>(
        Replace(window_, &windowBytes_, static_cast<std::size_t>(mesh.nPoints) * sizeof(WindowPoint)));
    marks_ = static_cast<uint8_t*>(Replace(marks_, &markBytes_, triangles_));
    // A closed surface shows at most about half its triangles; the block
    // grows when a view keeps more.
    staging_ = static_cast<float*>(Replace(staging_, &stagingBytes_, 3 * ((triangles_ + 1) / 2) * kCornerBytes));
}

bool MeshArrays::ProjectPoints(const CMesh& mesh, const View& view, int first, int last, bool watch) const
{
    bool moved = false;
    const double* m = view.m;
    // Clear of the volume's faces by far more than the library's rounding:
    // such a triangle is never clipped.
    const double kInside = 0.999;
    for (int i = first; i < last; ++i) {
        const POINT_PLY& p = mesh.pPoints[i];
        const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        const double limit = kInside * w;
        WindowPoint& out = window_[i];
        // Written so that a NaN anywhere leaves the point outside.
        const uint32_t inside = w > 0.0 && std::fabs(x) < limit && std::fabs(y) < limit && std::fabs(z) < limit;
        const float wx = inside ? static_cast<float>(x / w * view.sx + view.cx) : 0.0f;
        const float wy = inside ? static_cast<float>(y / w * view.sy + view.cy) : 0.0f;
        if (watch) moved = moved || inside != out.inside || wx != out.x || wy != out.y;
        out.inside = inside;
        out.x = wx;
        out.y = wy;
    }
    return moved;
}

template <class Ahead, class Visit>
void MeshArrays::WalkPart(const CMesh& mesh, std::size_t p, const Ahead& ahead, const Visit& visit) const
{
    std::size_t t = parts_[p].firstTriangle;
    for (int i = parts_[p].firstFace, end = parts_[p + 1].firstFace; i < end; ++i) {
        // Points of a file's order lie anywhere in the array: ask for those
        // of a later face while this one is read.
        if (i + kPrefetchFaces < mesh.nFaces) {
            const FACE_PLY& later = mesh.pFaces[i + kPrefetchFaces];
            for (int j = 0; j < 3 && j < later.nVertex; ++j) ahead(later.pVertex[j]);
        }
        const FACE_PLY& f = mesh.pFaces[i];
        for (int j = 1; j + 1 < f.nVertex; ++j) visit(t++, f.pVertex[0], f.pVertex[j], f.pVertex[j + 1], f, j);
    }
}

void MeshArrays::Draw(const CMesh& mesh) const
{
    DrawWith(mesh, nullptr);
}

void MeshArrays::Draw(const CMesh& mesh, const DrawColours& colours) const
{
    const std::size_t wanted = static_cast<std::size_t>(colours.perFace ? faces_ : mesh.nPoints);
    if (!colours.rgba || colours.count < wanted) return;
    DrawWith(mesh, &colours);
}

void MeshArrays::DrawWith(const CMesh& mesh, const DrawColours* colours) const
{
    if (triangles_ == 0 || !mesh.pPoints || !mesh.pFaces || mesh.nPoints < points_) return;
    View view{};
    const bool cull = ReadView(&view);
    const std::size_t parts = parts_.size() - 1;
    // Lines of polygons carry a flag per fan corner.
    bool outline = false;
    if (polygons_) {
        GLint polygonMode[2] = {GL_FILL, GL_FILL};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        outline = polygonMode[0] == GL_LINE || polygonMode[1] == GL_LINE;
    }
    // The marks of the last culled frame hold while no point has moved in
    // the window and the same faces are culled the same way.
    bool same = cull && marksHeld_ && view.cullFront == heldView_[0] && view.cullBack == heldView_[1] &&
                (view.frontSign > 0.0) == heldView_[2] && view.filled == heldView_[3];
    if (cull) {
        // The points of the build: those the faces name, and no more than
        // the window positions hold.
        const long long points = points_;
        std::vector<uint8_t> moved(parts, 0);
        InParallel(parts, [&](std::size_t p) {
            moved[p] = ProjectPoints(mesh, view, static_cast<int>(points * static_cast<long long>(p) / parts),
                                     static_cast<int>(points * static_cast<long long>(p + 1) / parts), same);
        });
        for (const uint8_t m : moved) same = same && !m;
    }
    // Which triangles go, and how many of them each part sends.
    std::vector<std::size_t>& offset = heldOffset_;
    offset.resize(parts + 1);
    offset[0] = 0;
    if (same) {
        // As the last frame.
    } else if (cull) {
        InParallel(parts, [&](std::size_t p) {
            std::size_t kept = 0;
            WalkPart(mesh, p, [&](uint32_t point) { __builtin_prefetch(&window_[point]); },
                     [&](std::size_t t, uint32_t a, uint32_t b, uint32_t c, const FACE_PLY&, int) {
                         const bool sent = !SurelyUnseen(window_[a], window_[b], window_[c], view);
                         marks_[t] = sent;
                         kept += sent;
                     });
            offset[p + 1] = kept;
        });
        for (std::size_t p = 0; p < parts; ++p) offset[p + 1] += offset[p];
        marksHeld_ = true;
        heldView_[0] = view.cullFront;
        heldView_[1] = view.cullBack;
        heldView_[2] = view.frontSign > 0.0;
        heldView_[3] = view.filled;
    } else {
        marksHeld_ = false;
        for (std::size_t p = 0; p < parts; ++p) offset[p + 1] = parts_[p + 1].firstTriangle;
    }
    const std::size_t sent = offset[parts];

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (colours) glEnableClientState(GL_COLOR_ARRAY);
    float* out = Staging(sent);
    uint8_t* flags = outline ? Flags(sent) : nullptr;
    uint8_t* rgba = colours ? CornerColours(sent) : nullptr;
    const POINT_PLY* points = mesh.pPoints;
    const FACE_PLY* faces = mesh.pFaces;
    const bool faceNormals = faceNormals_;
    InParallel(parts, [&](std::size_t p) {
        float* o = out + 3 * kCornerFloats * offset[p];
        uint8_t* e = outline ? flags + 3 * offset[p] : nullptr;
        uint8_t* k = rgba ? rgba + 12 * offset[p] : nullptr;
        WalkPart(mesh, p,
                 [&](uint32_t point) {
                     // A 48-byte point may straddle two cache lines.
                     __builtin_prefetch(&points[point].x);
                     __builtin_prefetch(&points[point].nz);
                 },
                 [&](std::size_t t, uint32_t a, uint32_t b, uint32_t c, const FACE_PLY& f, int j) {
                     if (cull && !marks_[t]) return;
                     if (e) {
                         // Each flag marks the edge from its corner to
                         // the next: (0, j) and (j+1, 0) are the
                         // polygon's own only at the fan's ends.
                         e[0] = j == 1;
                         e[1] = 1;
                         e[2] = j + 2 == f.nVertex;
                         e += 3;
                     }
                     if (k) {
                         const uint8_t* from = colours->rgba;
                         if (colours->perFace) {
                             const uint8_t* face = from + 4 * static_cast<std::size_t>(&f - faces);
                             std::memcpy(k, face, 4);
                             std::memcpy(k + 4, face, 4);
                             std::memcpy(k + 8, face, 4);
                         } else {
                             std::memcpy(k, from + 4 * static_cast<std::size_t>(a), 4);
                             std::memcpy(k + 4, from + 4 * static_cast<std::size_t>(b), 4);
                             std::memcpy(k + 8, from + 4 * static_cast<std::size_t>(c), 4);
                         }
                         k += 12;
                     }
                     for (const uint32_t corner : {a, b, c}) {
                         const POINT_PLY& q = points[corner];
                         const float* normal = faceNormals ? &f.nx : &q.nx;
                         o[0] = q.x;
                         o[1] = q.y;
                         o[2] = q.z;
                         o[3] = normal[0];
                         o[4] = normal[1];
                         o[5] = normal[2];
                         o += kCornerFloats;
                     }
                 });
    });
    const GLsizei stride = kCornerBytes;
    if (outline) glEnableClientState(GL_EDGE_FLAG_ARRAY);
    for (std::size_t first = 0; first < 3 * sent; first += kCornersPerCall) {
        glVertexPointer(3, GL_FLOAT, stride, out + first * kCornerFloats);
        glNormalPointer(GL_FLOAT, stride, out + first * kCornerFloats + 3);
        if (outline) glEdgeFlagPointer(sizeof(uint8_t), flags + first);
        if (rgba) glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba + 4 * first);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min(kCornersPerCall, 3 * sent - first)));
    }
    if (outline) glDisableClientState(GL_EDGE_FLAG_ARRAY);
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

float* MeshArrays::Staging(std::size_t triangles) const
{
    const std::size_t bytes = 3 * triangles * kCornerBytes;
    if (bytes > stagingBytes_) {
        // A quarter more than asked, so that a turning view does not grow it
        // at every frame; never more than all the triangles.
        const std::size_t wanted = std::min(3 * triangles_, 3 * (triangles + triangles / 4)) * kCornerBytes;
        staging_ = static_cast<float*>(MeshRealloc(staging_, wanted, 1, "(MeshArrays)"));
        stagingBytes_ = wanted;
    }
    return staging_;
}

uint8_t* MeshArrays::Flags(std::size_t triangles) const
{
    if (3 * triangles > flagBytes_) {
        const std::size_t wanted = std::min(3 * triangles_, 3 * (triangles + triangles / 4));
        flags_ = static_cast<uint8_t*>(MeshRealloc(flags_, wanted, 1, "(MeshArrays)"));
        flagBytes_ = wanted;
    }
    return flags_;
}

uint8_t* MeshArrays::CornerColours(std::size_t triangles) const
{
    if (12 * triangles > colourBytes_) {
        const std::size_t wanted = 12 * std::min(triangles_, triangles + triangles / 4);
        colours_ = static_cast<uint8_t*>(MeshRealloc(colours_, wanted, 1, "(MeshArrays)"));
        colourBytes_ = wanted;
    }
    return colours_;
}
