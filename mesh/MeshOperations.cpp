#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/Vector.h"
#include "mesh/Mesh.h"
#include "mesh/NoiseRandom.h"

void CMesh::Noise(float amplitude)
{
    if (!pPoints) return;
    CNoiseRandom& random = NoiseRandom();
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = pPoints[i];
        // r / 32768 is exact, so t is r * amplitude / 32768 rounded once.
        const float t = (static_cast<float>(random.Next()) / 32768.0f) * amplitude;
        p.x += p.nx * t;
        p.y += p.ny * t;
        p.z += p.nz * t;
    }
    ComputeNormals();
}

void CMesh::Normalisation(float radius)
{
    if (!pFaces || !pPoints || nPoints <= 0) return;
    Vector lo(pPoints[0].x, pPoints[0].y, pPoints[0].z);
    Vector hi = lo;
    for (int i = 0; i < nPoints; ++i) {
        const POINT_PLY& p = pPoints[i];
        // Strict tests: a NaN coordinate never enters the box.
        if (lo.x > p.x) lo.x = p.x;
        if (lo.y > p.y) lo.y = p.y;
        if (lo.z > p.z) lo.z = p.z;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z > hi.z) hi.z = p.z;
    }
    const Vector centre = (lo + hi) / 2.0f;
    const float half = (hi - centre).length();
    // A single point, or a box with an infinite or NaN corner, has no scale.
    if (!(half > 0.0f) || !std::isfinite(half)) return;
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = pPoints[i];
        p.x = (p.x - centre.x) * radius / half;
        p.y = (p.y - centre.y) * radius / half;
        p.z = (p.z - centre.z) * radius / half;
    }
}

void CMesh::FlipNormals()
{
    if (!pFaces || !pPoints) return;
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY& f = pFaces[i];
        f.nx = -f.nx;
        f.ny = -f.ny;
        f.nz = -f.nz;
    }
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = pPoints[i];
        p.nx = -p.nx;
        p.ny = -p.ny;
        p.nz = -p.nz;
    }
}

namespace {

#if defined(__SSE2__)
// normalize() of four vectors at once, in the same float steps: the sum of
// squares in the same order, a correctly rounded square root and division,
// and (0, 0, 0) where the length is exactly zero.
inline void Normalize4(__m128& x, __m128& y, __m128& z)
{
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 l = _mm_sqrt_ps(s);
    const __m128 zero = _mm_cmpeq_ps(l, _mm_setzero_ps());
    x = _mm_andnot_ps(zero, _mm_div_ps(x, l));
    y = _mm_andnot_ps(zero, _mm_div_ps(y, l));
    z = _mm_andnot_ps(zero, _mm_div_ps(z, l));
}
#endif

inline void AddNormal(POINT_PLY* pts, const FACE_PLY& f, float nx, float ny, float nz)
{
    // Added onto the previous normal, which is not cleared first.
    for (int k = 0; k < f.nVertex; ++k) {
        POINT_PLY& p = pts[f.pVertex[k]];
        p.nx += nx;
        p.ny += ny;
        p.nz += nz;
    }
}

} // namespace

void CMesh::ComputeNormals()
{
    if (!pFaces || !pPoints) return;
    POINT_PLY* const pts = pPoints;
    int i = 0;
#if defined(__SSE2__)
    // Four faces at a time share one square root and three divisions; the
    // sums onto the points still go face by face, in index order.
    for (; i + 4 <= nFaces; i += 4) {
        alignas(16) float c[9][4];
        for (int q = 0; q < 4; ++q) {
            const uint32_t* idx = pFaces[i + q].pVertex;
            const POINT_PLY& a = pts[idx[0]];
            const POINT_PLY& b = pts[idx[1]];
            const POINT_PLY& d = pts[idx[2]];
            c[0][q] = a.x, c[1][q] = a.y, c[2][q] = a.z;
            c[3][q] = b.x, c[4][q] = b.y, c[5][q] = b.z;
            c[6][q] = d.x, c[7][q] = d.y, c[8][q] = d.z;
        }
        const __m128 ax = _mm_load_ps(c[0]), ay = _mm_load_ps(c[1]), az = _mm_load_ps(c[2]);
        const __m128 ux = _mm_sub_ps(_mm_load_ps(c[3]), ax);
        const __m128 uy = _mm_sub_ps(_mm_load_ps(c[4]), ay);
        const __m128 uz = _mm_sub_ps(_mm_load_ps(c[5]), az);
        const __m128 vx = _mm_sub_ps(_mm_load_ps(c[6]), ax);
        const __m128 vy = _mm_sub_ps(_mm_load_ps(c[7]), ay);
        const __m128 vz = _mm_sub_ps(_mm_load_ps(c[8]), az);
        __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
        __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
        __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
        Normalize4(nx, ny, nz);
        _mm_store_ps(c[0], nx);
        _mm_store_ps(c[1], ny);
        _mm_store_ps(c[2], nz);
        for (int q = 0; q < 4; ++q) {
            FACE_PLY& f = pFaces[i + q];
            f.nx = c[0][q];
            f.ny = c[1][q];
            f.nz = c[2][q];
            AddNormal(pts, f, c[0][q], c[1][q], c[2][q]);
        }
    }
#endif
    for (; i < nFaces; ++i) {
        FACE_PLY& f = pFaces[i];
        const uint32_t* idx = f.pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p0(a.x, a.y, a.z);
        Vector n = (Vector(b.x, b.y, b.z) - p0) ^ (Vector(c.x, c.y, c.z) - p0);
        n.normalize();
        f.nx = n.x;
        f.ny = n.y;
        f.nz = n.z;
        AddNormal(pts, f, n.x, n.y, n.z);
    }

    int v = 0;
#if defined(__SSE2__)
    for (; v + 4 <= nPoints; v += 4) {
        POINT_PLY* p = pts + v;
        __m128 x = _mm_setr_ps(p[0].nx, p[1].nx, p[2].nx, p[3].nx);
        __m128 y = _mm_setr_ps(p[0].ny, p[1].ny, p[2].ny, p[3].ny);
        __m128 z = _mm_setr_ps(p[0].nz, p[1].nz, p[2].nz, p[3].nz);
        Normalize4(x, y, z);
        alignas(16) float o[3][4];
        _mm_store_ps(o[0], x);
        _mm_store_ps(o[1], y);
        _mm_store_ps(o[2], z);
        for (int q = 0; q < 4; ++q) {
            p[q].nx = o[0][q];
            p[q].ny = o[1][q];
            p[q].nz = o[2][q];
        }
    }
#endif
    for (; v < nPoints; ++v) {
        POINT_PLY& p = pts[v];
        Vector n(p.nx, p.ny, p.nz);
        n.normalize();
        p.nx = n.x;
        p.ny = n.y;
        p.nz = n.z;
    }
}
