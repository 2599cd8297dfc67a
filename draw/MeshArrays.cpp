#include "draw/MeshArrays.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "mesh/CheckedAlloc.h"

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

const std::size_t kCornerFloats = 6;

// Corners sent per draw call: the counts and offsets of a mesh of up to 253
// triangles per face overflow GLsizei, a call's never does. A multiple of
// three, so no triangle is split. The library pays for every call, so a call
// takes as many as it can.
const std::size_t kCornersPerCall = 3 << 24;

// How far ahead the copy of the corners asks for their points.
const int kPrefetchFaces = 16;

// The share of fan corners whose point was named again within the last
// kReuseWindow corners, as seen through a direct-mapped table of recent
// points: an estimate of how many vertices the library's vertex cache saves.
// Measured on runs of faces spread over the mesh, so that a rebuild does not
// pay a walk of its own over every face.
const std::size_t kReuseWindow = 256;
const double kIndexedReuse = 1.0 / 3.0;
const int kSampleRuns = 16;
const int kSampleFaces = 1024;

double CornerReuse(const CMesh& mesh)
{
    const std::size_t kSlots = 256;
    const uint32_t kNone = 0xFFFFFFFFu;  // above every index of a mesh
    std::size_t corners = 0, hits = 0;
    const int runs = mesh.nFaces <= kSampleRuns * kSampleFaces ? 1 : kSampleRuns;
    for (int run = 0; run < runs; ++run) {
        uint32_t point[kSlots];
        std::size_t seen[kSlots];
        for (std::size_t i = 0; i < kSlots; ++i) {
            point[i] = kNone;
            seen[i] = 0;
        }
        const int first = runs == 1 ? 0 : static_cast<int>(static_cast<long long>(mesh.nFaces) * run / runs);
        const int last = runs == 1 ? mesh.nFaces : std::min(mesh.nFaces, first + kSampleFaces);
        std::size_t corner = 0;
        for (int i = first; i < last; ++i) {
            const FACE_PLY& f = mesh.pFaces[i];
            for (int j = 1; j + 1 < f.nVertex; ++j) {
                for (const uint32_t p : {f.pVertex[0], f.pVertex[j], f.pVertex[j + 1]}) {
                    const std::size_t slot = p % kSlots;
                    if (point[slot] == p && corner - seen[slot] < kReuseWindow) ++hits;
                    point[slot] = p;
                    seen[slot] = corner++;
                }
            }
        }
        corners += corner;
    }
    return corners == 0 ? 1.0 : static_cast<double>(hits) / static_cast<double>(corners);
}

std::size_t FanTriangles(const CMesh& mesh)
{
    std::size_t n = 0;
    for (int i = 0; i < mesh.nFaces; ++i)
        if (mesh.pFaces[i].nVertex >= 3) n += mesh.pFaces[i].nVertex - 2u;
    return n;
}

void FillIndices(const CMesh& mesh, uint32_t* out)
{
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        for (int j = 1; j + 1 < f.nVertex; ++j) {
            out[0] = f.pVertex[0];
            out[1] = f.pVertex[j];
            out[2] = f.pVertex[j + 1];
            out += 3;
        }
    }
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


MeshArrays::~MeshArrays()
{
    Clear();
}

void MeshArrays::Clear()
{
    std::free(indices_);
    std::free(window_);
    std::free(staging_);
    indices_ = nullptr;
    window_ = nullptr;
    staging_ = nullptr;
    indexBytes_ = windowBytes_ = stagingBytes_ = 0;
    triangles_ = 0;
    points_ = 0;
    indexed_ = false;
}

void MeshArrays::Build(const CMesh& mesh, bool faceNormals)
{
    faceNormals_ = faceNormals;
    if (!mesh.pFaces || !mesh.pPoints) {
        Clear();
        return;
    }
    triangles_ = FanTriangles(mesh);
    points_ = mesh.nPoints;
    indexed_ = !faceNormals && CornerReuse(mesh) >= kIndexedReuse;
    // A closed surface shows about half its triangles; the block grows when
    // a view keeps more.
    const std::size_t staging = 3 * ((triangles_ + 1) / 2);
    indices_ = static_cast<uint32_t*>(
        Replace(indices_, &indexBytes_, indexed_ ? 3 * triangles_ * sizeof(uint32_t) : 0));
    window_ = static_cast<WindowPoint*>(
        Replace(window_, &windowBytes_, static_cast<std::size_t>(mesh.nPoints) * sizeof(WindowPoint)));
    staging_ = Replace(staging_, &stagingBytes_,
                       staging * (indexed_ ? sizeof(uint32_t) : kCornerFloats * sizeof(float)));
    if (indexed_) FillIndices(mesh, indices_);
}

void MeshArrays::ProjectPoints(const CMesh& mesh, const View& view) const
{
    const double* m = view.m;
    // Clear of the volume's faces by far more than the library's rounding:
    // such a triangle is never clipped.
    const double kInside = 0.999;
    for (int i = 0; i < mesh.nPoints; ++i) {
        const POINT_PLY& p = mesh.pPoints[i];
        const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        const double limit = kInside * w;
        WindowPoint& out = window_[i];
        // Written so that a NaN anywhere leaves the point outside.
        out.inside = w > 0.0 && std::fabs(x) < limit && std::fabs(y) < limit && std::fabs(z) < limit;
        out.x = out.inside ? static_cast<float>(x / w * view.sx + view.cx) : 0.0f;
        out.y = out.inside ? static_cast<float>(y / w * view.sy + view.cy) : 0.0f;
    }
}

namespace {

// How far the library's float arithmetic and its snapping of corners to the
// rasteriser's sub-pixel grid may move a corner, in pixels, with room to
// spare.
const double kDoubt = 1.0 / 32.0;

// True when no pixel centre (a half-integer) lies within [lo, hi] widened by
// the doubt.
inline bool NoCentreWithin(double lo, double hi)
{
    return std::floor(hi + kDoubt - 0.5) < std::ceil(lo - kDoubt - 0.5);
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
    const double area = (ux * vy - uy * vx) * view.frontSign;  // twice the area, > 0 for a front face
    const double doubt = 2.0 * kDoubt * (std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy)) + 0.01;
    if ((view.cullBack && area < -doubt) || (view.cullFront && area > doubt)) return true;
    if (!view.filled) return false;
    return NoCentreWithin(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x})) ||
           NoCentreWithin(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}));
}

} // namespace

void* MeshArrays::GrowStaging(std::size_t cornerBytes) const
{
    // Room for every triangle: the block never grows twice for one build.
    const std::size_t corners = 3 * triangles_;
    staging_ = MeshRealloc(staging_, corners, cornerBytes, "(MeshArrays)");
    stagingBytes_ = corners * cornerBytes;
    return staging_;
}

void MeshArrays::DrawIndexed(const CMesh& mesh, const View* view) const
{
    // POINT_PLY holds the position and then the normal, three floats each.
    const GLsizei stride = sizeof(POINT_PLY);
    glVertexPointer(3, GL_FLOAT, stride, &mesh.pPoints[0].x);
    glNormalPointer(GL_FLOAT, stride, &mesh.pPoints[0].nx);
    const std::size_t corners = 3 * triangles_;
    if (!view) {
        for (std::size_t first = 0; first < corners; first += kCornersPerCall)
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(std::min(kCornersPerCall, corners - first)),
                           GL_UNSIGNED_INT, indices_ + first);
        return;
    }
    uint32_t* block = static_cast<uint32_t*>(staging_);
    std::size_t n = 0;
    for (std::size_t t = 0; t < corners; t += 3) {
        const uint32_t a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
        if (SurelyUnseen(window_[a], window_[b], window_[c], *view))
            continue;
        if (n == stagingBytes_ / sizeof(uint32_t)) block = static_cast<uint32_t*>(GrowStaging(sizeof(uint32_t)));
        block[n] = a;
        block[n + 1] = b;
        block[n + 2] = c;
        n += 3;
    }
    for (std::size_t first = 0; first < n; first += kCornersPerCall)
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(std::min(kCornersPerCall, n - first)), GL_UNSIGNED_INT,
                       block + first);
}

template <bool kFaceNormals>
void MeshArrays::DrawCorners(const CMesh& mesh, const View* view) const
{
    const std::size_t cornerBytes = kCornerFloats * sizeof(float);
    float* block = static_cast<float*>(staging_);
    const POINT_PLY* points = mesh.pPoints;
    std::size_t n = 0;
    float* out = block;
    for (int i = 0; i < mesh.nFaces; ++i) {
        // Points of a file's order lie anywhere in the array: ask for those
        // of a later face while this one is copied.
        if (i + kPrefetchFaces < mesh.nFaces) {
            const FACE_PLY& later = mesh.pFaces[i + kPrefetchFaces];
            for (int j = 0; j < 3 && j < later.nVertex; ++j) {
                // A 48-byte point may straddle two cache lines.
                __builtin_prefetch(&points[later.pVertex[j]].x);
                if (!kFaceNormals) __builtin_prefetch(&points[later.pVertex[j]].nz);
                if (view) __builtin_prefetch(&window_[later.pVertex[j]]);
            }
        }
        const FACE_PLY& f = mesh.pFaces[i];
        for (int j = 1; j + 1 < f.nVertex; ++j) {
            const uint32_t a = f.pVertex[0], b = f.pVertex[j], c = f.pVertex[j + 1];
            if (view &&
                SurelyUnseen(window_[a], window_[b], window_[c], *view))
                continue;
            if (n == stagingBytes_ / cornerBytes) {
                block = static_cast<float*>(GrowStaging(cornerBytes));
                out = block + n * kCornerFloats;
            }
            for (const uint32_t corner : {a, b, c}) {
                const POINT_PLY& p = points[corner];
                out[0] = p.x;
                out[1] = p.y;
                out[2] = p.z;
                out[3] = kFaceNormals ? f.nx : p.nx;
                out[4] = kFaceNormals ? f.ny : p.ny;
                out[5] = kFaceNormals ? f.nz : p.nz;
                out += kCornerFloats;
            }
            n += 3;
        }
    }
    const GLsizei stride = static_cast<GLsizei>(cornerBytes);
    for (std::size_t first = 0; first < n; first += kCornersPerCall) {
        glVertexPointer(3, GL_FLOAT, stride, block + first * kCornerFloats);
        glNormalPointer(GL_FLOAT, stride, block + first * kCornerFloats + 3);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min(kCornersPerCall, n - first)));
    }
}

void MeshArrays::Draw(const CMesh& mesh) const
{
    if (triangles_ == 0 || !mesh.pPoints || !mesh.pFaces || mesh.nPoints < points_) return;
    View view{};
    const bool cull = ReadView(&view);
    if (cull) ProjectPoints(mesh, view);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (indexed_) DrawIndexed(mesh, cull ? &view : nullptr);
    else if (faceNormals_) DrawCorners<true>(mesh, cull ? &view : nullptr);
    else DrawCorners<false>(mesh, cull ? &view : nullptr);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
