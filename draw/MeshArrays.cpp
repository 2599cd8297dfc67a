#include "draw/MeshArrays.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "mesh/CheckedAlloc.h"

namespace {

const std::size_t kCornerFloats = 6;

// Corners sent per draw call: the counts and offsets of a mesh of up to 253
// triangles per face overflow GLsizei, a call's never does. A multiple of
// three, so no triangle is split.
const std::size_t kCornersPerCall = 3 * 65536;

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

template <bool kFaceNormals>
void FillCorners(const CMesh& mesh, float* out)
{
    const POINT_PLY* points = mesh.pPoints;
    for (int i = 0; i < mesh.nFaces; ++i) {
        // Points of a file's order lie anywhere in the array: ask for those
        // of a later face while this one is copied.
        if (i + kPrefetchFaces < mesh.nFaces) {
            const FACE_PLY& later = mesh.pFaces[i + kPrefetchFaces];
            for (int j = 0; j < 3 && j < later.nVertex; ++j) {
                // A 48-byte point may straddle two cache lines.
                __builtin_prefetch(&points[later.pVertex[j]].x);
                if (!kFaceNormals) __builtin_prefetch(&points[later.pVertex[j]].nz);
            }
        }
        const FACE_PLY& f = mesh.pFaces[i];
        for (int j = 1; j + 1 < f.nVertex; ++j) {
            for (const uint32_t corner : {f.pVertex[0], f.pVertex[j], f.pVertex[j + 1]}) {
                const POINT_PLY& p = points[corner];
                out[0] = p.x;
                out[1] = p.y;
                out[2] = p.z;
                out[3] = kFaceNormals ? f.nx : p.nx;
                out[4] = kFaceNormals ? f.ny : p.ny;
                out[5] = kFaceNormals ? f.nz : p.nz;
                out += kCornerFloats;
            }
        }
    }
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

} // namespace

MeshArrays::~MeshArrays()
{
    Clear();
}

void MeshArrays::Clear()
{
    std::free(block_);
    block_ = nullptr;
    capacity_ = 0;
    triangles_ = 0;
    points_ = 0;
    indexed_ = false;
}

void MeshArrays::Reserve(std::size_t bytes)
{
    // A rebuild of the same mesh (after noise or a filter) keeps its block.
    if (bytes == capacity_ && block_) return;
    std::free(block_);
    block_ = MeshMalloc(bytes, 1, "(MeshArrays)");
    capacity_ = bytes;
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
    if (indexed_) {
        Reserve(triangles_ * 3 * sizeof(uint32_t));
        FillIndices(mesh, static_cast<uint32_t*>(block_));
    } else {
        Reserve(triangles_ * 3 * kCornerFloats * sizeof(float));
        if (faceNormals) FillCorners<true>(mesh, static_cast<float*>(block_));
        else FillCorners<false>(mesh, static_cast<float*>(block_));
    }
}

void MeshArrays::Draw(const CMesh& mesh) const
{
    if (triangles_ == 0) return;
    if (indexed_ && (!mesh.pPoints || mesh.nPoints < points_)) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    const std::size_t corners = 3 * triangles_;
    if (!indexed_) {
        const GLsizei stride = kCornerFloats * sizeof(float);
        for (std::size_t first = 0; first < corners; first += kCornersPerCall) {
            const float* data = static_cast<const float*>(block_) + first * kCornerFloats;
            glVertexPointer(3, GL_FLOAT, stride, data);
            glNormalPointer(GL_FLOAT, stride, data + 3);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::min(kCornersPerCall, corners - first)));
        }
    } else {
        // POINT_PLY holds the position and then the normal, three floats each.
        const GLsizei stride = sizeof(POINT_PLY);
        glVertexPointer(3, GL_FLOAT, stride, &mesh.pPoints[0].x);
        glNormalPointer(GL_FLOAT, stride, &mesh.pPoints[0].nx);
        const uint32_t* indices = static_cast<const uint32_t*>(block_);
        for (std::size_t first = 0; first < corners; first += kCornersPerCall)
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(std::min(kCornersPerCall, corners - first)),
                           GL_UNSIGNED_INT, indices + first);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
