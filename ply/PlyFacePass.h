#ifndef TORVANE_PLY_PLYFACEPASS_H
#define TORVANE_PLY_PLYFACEPASS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) && !defined(TORVANE_NO_SIMD)
#include <emmintrin.h>
#endif

#include "ply/PlyArrays.h"
#include "ply/readPLY.h"

// The per-face work of PLY_ProcessNormals and of the index check of
// PLY_CoherenceCheck, done in one walk over the faces, with the normal test
// sharing the last walk over the points. Every value comes out as the
// separate stages compute it: the same float operations in the same order,
// the same counts, the same report.
//
// Use: PLY_FacePassBegin once the points are read, PLY_FacePassAdd for every
// face in order (PLY_FacePassAddAll), PLY_FacePassFinish, then (after "Coherence check:" and
// unless outOfRange) PLY_CoherenceReport.

// Both counts of a point share one cache line.
struct PLY_POINT_COUNTS {
    uint32_t uses;   // corners that list the point
    uint32_t edges;  // edge records whose lower index is the point
};

struct PLY_FACE_PASS {
    int nPoints = 0;
    POINT_PLY* points = nullptr;
    bool derive = false;      // no file normals: point normals are summed from the faces
    bool outOfRange = false;  // a stored corner is not below nPoints (coherence flags 0x81)
    bool allValid = true;     // every face so far has 3..255 corners, all below nPoints
    size_t corners = 0;       // corners counted before any index out of range
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;  // centroid of the points (sums until Finish)
    int normalTest = 0;       // PLY_NormalCheck's result, set by Finish
    PlyBlock<PLY_POINT_COUNTS> counts;
};

// Normalises in place as PLY_ProcessNormals does: a zero vector stays zero.
// The three quotients are one packed division where SSE2 is at hand: each
// lane rounds as its own division does, so the values are the same.
inline void PLY_Normalise(float* x, float* y, float* z)
{
    const float length = std::sqrt(*x * *x + *y * *y + *z * *z);
    if (length > 0.0f) {
#if defined(__SSE2__) && !defined(TORVANE_NO_SIMD)
        alignas(16) float q[4];
        _mm_store_ps(q, _mm_div_ps(_mm_set_ps(0.0f, *z, *y, *x), _mm_set1_ps(length)));
        *x = q[0];
        *y = q[1];
        *z = q[2];
#else
        *x /= length;
        *y /= length;
        *z /= length;
#endif
    }
}

// The normal tests below are the float steps as they always were wherever
// those stay within the float range, and the same steps in double where they
// would underflow or overflow (a mesh in units of 1e-20 or 1e15), so that the
// verdict and the normals do not depend on the mesh's scale.

// Whether a float product or sum of squares lies where float arithmetic
// keeps its precision: a normal number, finite.
inline bool PLY_InFloatRange(float v)
{
    const float magnitude = v < 0.0f ? -v : v;
    return magnitude >= 1.17549435e-38f && magnitude <= 3.40282347e38f;
}

// PLY_NormalTestAt in double, for products out of the float range.
int PLY_NormalTestAtWide(const POINT_PLY& k, float cx, float cy, float cz);

// The normal test's verdict at the farthest point k from the centroid c:
// outward only when the product is strictly positive.
inline int PLY_NormalTestAt(const POINT_PLY& k, float cx, float cy, float cz)
{
    const float px = (k.x - cx) * k.nx, py = (k.y - cy) * k.ny, pz = (k.z - cz) * k.nz;
    const float dot = px + py + pz;
    // Out of range: a sum that overflowed or lost its digits, or products
    // that all underflowed to zero (a cancelling sum of exact products stays).
    const bool underflowed = px == 0.0f && py == 0.0f && pz == 0.0f && (k.x != cx || k.y != cy || k.z != cz) &&
                             (k.nx != 0.0f || k.ny != 0.0f || k.nz != 0.0f);
    if ((dot != 0.0f && !PLY_InFloatRange(dot)) || underflowed) return PLY_NormalTestAtWide(k, cx, cy, cz);
    return dot > 0.0f ? 1 : 0;
}

// The point farthest from c, in double: for boxes whose squared distances
// leave the float range.
int PLY_FarthestWide(const POINT_PLY* points, int nPoints, float cx, float cy, float cz);

// PLY_FaceNormal in double, each component rounded once.
void PLY_FaceNormalWide(const POINT_PLY& p0, const POINT_PLY& p1, const POINT_PLY& p2, FACE_PLY& f);

// The normal of a face whose first three corners are below the point count:
// (P2 - P1) x (P0 - P1), normalised.
inline void PLY_FaceNormal(const POINT_PLY* points, FACE_PLY& f)
{
    const POINT_PLY& p0 = points[f.pVertex[0]];
    const POINT_PLY& p1 = points[f.pVertex[1]];
    const POINT_PLY& p2 = points[f.pVertex[2]];
    const float ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
    const float bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
    f.nx = by * az - bz * ay;
    f.ny = bz * ax - bx * az;
    f.nz = bx * ay - by * ax;
    const float squares = f.nx * f.nx + f.ny * f.ny + f.nz * f.nz;
    // A degenerate face takes the wide path too, and its zero stays zero.
    if (!PLY_InFloatRange(squares)) {
        PLY_FaceNormalWide(p0, p1, p2, f);
        return;
    }
    PLY_Normalise(&f.nx, &f.ny, &f.nz);
}

// Index check, use counts and bucket sizes of one face, as the coherence
// check takes them; nothing more once an index was out of range. Returns
// whether every corner of the face is below nPoints.
inline bool PLY_CountFace(PLY_FACE_PASS& pass, const FACE_PLY& f)
{
    const int n = f.nVertex;
    const uint32_t np = static_cast<uint32_t>(pass.nPoints);
    if (pass.outOfRange) {
        for (int k = 0; k < n; ++k)
            if (f.pVertex[k] >= np) return false;
        return true;
    }
    PLY_POINT_COUNTS* counts = pass.counts.data();
    for (int k = 0; k < n; ++k) {
        const uint32_t a = f.pVertex[k], b = f.pVertex[k + 1 < n ? k + 1 : 0];
        if (a >= np) {
            pass.outOfRange = true;
            return false;
        }
        ++counts[a].uses;
        // The lower end is below a, which is in range; b itself is checked
        // as the next corner, or was as the first.
        ++counts[a < b ? a : b].edges;
    }
    pass.corners += static_cast<size_t>(n);
    return true;
}

// Starts a pass over points whose values are all read: the counts, and,
// when the type codes give no file normals (they are then derived), the
// point normals cleared; sums the centroid in point order. Memory that
// cannot be had for the counts throws torvane::Error through PLY_FatalError.
void PLY_FacePassBegin(PLY_FACE_PASS* pass, int nPoints, POINT_PLY* points, const uint8_t* types);

// The walk over a million faces is measurably faster with the whole step
// inlined, which the compiler's size heuristics otherwise refuse.
#if defined(__GNUC__)
#define PLY_FACE_PASS_INLINE inline __attribute__((always_inline))
#else
#define PLY_FACE_PASS_INLINE inline
#endif

// Both stages' work for the next face in order: counts, then (for a face
// that will be kept) its normal and its share of its corners' normals.
PLY_FACE_PASS_INLINE void PLY_FacePassAdd(PLY_FACE_PASS& pass, FACE_PLY& f)
{
    f.nx = f.ny = f.nz = 0.0f;
    const bool inRange = PLY_CountFace(pass, f);
    if (!inRange || f.nVertex < 3 || !f.pVertex) {
        pass.allValid = false;
        return;
    }
    PLY_FaceNormal(pass.points, f);
    if (!pass.derive) return;
    POINT_PLY* points = pass.points;
    for (int k = 0; k < f.nVertex; ++k) {
        POINT_PLY& p = points[f.pVertex[k]];
        p.nx += f.nx;
        p.ny += f.ny;
        p.nz += f.nz;
    }
}

// PLY_FacePassAdd for faces 0 to nFaces - 1 in order.
void PLY_FacePassAddAll(PLY_FACE_PASS* pass, int nFaces, FACE_PLY* faces);

// After the last face: normalises derived point normals and runs the normal
// test on the final normals, in one walk over the points.
void PLY_FacePassFinish(PLY_FACE_PASS* pass);

// The rest of PLY_CoherenceCheck for counts without an index out of range:
// prints the unconnected, unshared, inverted and normal-test lines (the
// normal test as given) and returns the flags. Walks the faces once more to
// place the edge records (memory that cannot be had for them throws
// through PLY_FatalError); the counts are used up.
uint8_t PLY_CoherenceReport(PLY_FACE_PASS* pass, int nFaces, const FACE_PLY* faces, int normalTest);

#endif
