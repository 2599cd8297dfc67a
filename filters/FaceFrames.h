#ifndef TORVANE_FILTERS_FACEFRAMES_H
#define TORVANE_FILTERS_FACEFRAMES_H

#include "geometry/Vector.h"
#include "mesh/Mesh.h"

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

// Asks for the first three corners of face f ahead of their use: a face's
// corners lie apart in the point array as a rule.
inline void PrefetchCorners(const CMesh& mesh, int f)
{
    const uint32_t* corner = mesh.pFaces[f].pVertex;
    for (int k = 0; k < 3; ++k) __builtin_prefetch(&mesh.pPoints[corner[k]]);
}

// Faces a loop over the faces' frames asks for the corners of ahead.
const int kFramesAhead = 16;

#endif
