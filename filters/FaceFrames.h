#ifndef TORVANE_FILTERS_FACEFRAMES_H
#define TORVANE_FILTERS_FACEFRAMES_H

#include <cstddef>

#include "geometry/Vector.h"
#include "mesh/Mesh.h"
#include "mesh/RecordLanes.h"
#include "support/Prefetch.h"

// What the filters of face normals use of a face's shape during one pass: the
// centroid c_f and the area A_f of the triangle of its first three corners P,
// Q and R (only those, whatever its corner count), from the positions at the
// start of the pass, in the float steps of the mesh median filter's vertex
// stage:
//     c_f = ((P + Q) + R) / 3.0f,   A_f = |(Q - P) ^ (R - P)| / 2.0f.
struct FaceFrame {
    float cx, cy, cz;
    float area;
};

// The frame of face f of a mesh with arrays, 0 <= f < nFaces.
inline FaceFrame FrameOfFace(const CMesh& mesh, int f)
{
    const uint32_t* corner = mesh.pFaces[f].pVertex;
    const POINT_PLY& a = mesh.pPoints[corner[0]];
    const POINT_PLY& b = mesh.pPoints[corner[1]];
    const POINT_PLY& c = mesh.pPoints[corner[2]];
    const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
    const Vector centroid = ((p + q) + r) / 3.0f;
    return {centroid.x, centroid.y, centroid.z, ((q - p) ^ (r - p)).length() / 2.0f};
}

// The same four floats at out[0 .. 3]: x, y, z of c_f, then A_f.
inline void StoreFrame(const CMesh& mesh, int f, float* out)
{
    const FaceFrame frame = FrameOfFace(mesh, f);
    out[0] = frame.cx;
    out[1] = frame.cy;
    out[2] = frame.cz;
    out[3] = frame.area;
}

#if defined(TORVANE_FOUR_LANES)
// StoreFrame of faces f to f + 3 at once, to out + stride * (f + k), one face
// a lane in the same float steps: the root and the divisions take four lanes
// as cheaply as one.
inline void StoreFourFrames(const CMesh& mesh, std::size_t f, float* out, std::size_t stride)
{
    const FACE_PLY* const face = mesh.pFaces + f;
    __m128 px, py, pz, qx, qy, qz, rx, ry, rz;
    LoadCorners(mesh.pPoints, face, 0, px, py, pz);
    LoadCorners(mesh.pPoints, face, 1, qx, qy, qz);
    LoadCorners(mesh.pPoints, face, 2, rx, ry, rz);
    const __m128 three = _mm_set1_ps(3.0f);
    __m128 cx = _mm_div_ps(_mm_add_ps(_mm_add_ps(px, qx), rx), three);
    __m128 cy = _mm_div_ps(_mm_add_ps(_mm_add_ps(py, qy), ry), three);
    __m128 cz = _mm_div_ps(_mm_add_ps(_mm_add_ps(pz, qz), rz), three);
    const __m128 ux = _mm_sub_ps(qx, px), uy = _mm_sub_ps(qy, py), uz = _mm_sub_ps(qz, pz);
    const __m128 vx = _mm_sub_ps(rx, px), vy = _mm_sub_ps(ry, py), vz = _mm_sub_ps(rz, pz);
    const __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
    const __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
    const __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
    __m128 area = _mm_div_ps(_mm_sqrt_ps(squared), _mm_set1_ps(2.0f));
    _MM_TRANSPOSE4_PS(cx, cy, cz, area);
    _mm_storeu_ps(out + stride * f, cx);
    _mm_storeu_ps(out + stride * (f + 1), cy);
    _mm_storeu_ps(out + stride * (f + 2), cz);
    _mm_storeu_ps(out + stride * (f + 3), area);
}
#endif

// Asks for the first three corners of face f ahead of their use: a face's
// corners lie apart in the point array as a rule.
inline void PrefetchCorners(const CMesh& mesh, int f)
{
    const uint32_t* corner = mesh.pFaces[f].pVertex;
    for (int k = 0; k < 3; ++k) Prefetch(&mesh.pPoints[corner[k]]);
}

// Faces a loop over the faces' frames asks for the corners of ahead.
const int kFramesAhead = 16;

// StoreFrame of faces first to last - 1 into out + stride * f, four at a
// time from first where the lanes serve, and then, face by face, also(f)
// for what else the caller stores of each face.
template <class Also>
inline void StoreFrames(const CMesh& mesh, std::size_t first, std::size_t last, float* out, std::size_t stride,
                        const Also& also)
{
    std::size_t f = first;
#if defined(TORVANE_FOUR_LANES)
    for (; f + 4 <= last; f += 4) {
        for (std::size_t k = f + kFramesAhead; k < f + kFramesAhead + 4 && k < last; ++k)
            PrefetchCorners(mesh, static_cast<int>(k));
        StoreFourFrames(mesh, f, out, stride);
        for (std::size_t k = f; k < f + 4; ++k) also(k);
    }
#endif
    for (; f < last; ++f) {
        if (f + kFramesAhead < last) PrefetchCorners(mesh, static_cast<int>(f + kFramesAhead));
        StoreFrame(mesh, static_cast<int>(f), out + stride * f);
        also(f);
    }
}

#endif
