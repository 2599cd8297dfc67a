#include <cmath>
#include <cstddef>

#include "geometry/Vector.h"
#include "mesh/RecordLanes.h"
#include "mesh/Mesh.h"
#include "mesh/NoiseRandom.h"

void CMesh::Noise(float amplitude)
{
    Noise(amplitude, NoiseRandom());
}

void CMesh::Noise(float amplitude, CNoiseRandom& random)
{
    if (!pPoints) return;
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

// Coordinates beyond about 1.8e19 square past the float range, and the
// float half-diagonal becomes infinite although the box is finite; below
// about 1e-19 it underflows: such a box is measured and scaled in double,
// each coordinate rounded once at the end.
void CMesh::NormaliseWide(const Vector& lo, const Vector& hi, float radius)
{
    const double cx = (double(lo.x) + double(hi.x)) / 2.0;
    const double cy = (double(lo.y) + double(hi.y)) / 2.0;
    const double cz = (double(lo.z) + double(hi.z)) / 2.0;
    const double hx = double(hi.x) - cx, hy = double(hi.y) - cy, hz = double(hi.z) - cz;
    const double half = std::sqrt(hx * hx + hy * hy + hz * hz);
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = pPoints[i];
        p.x = static_cast<float>((double(p.x) - cx) * radius / half);
        p.y = static_cast<float>((double(p.y) - cy) * radius / half);
        p.z = static_cast<float>((double(p.z) - cz) * radius / half);
        // The reader's normals of such a box overflowed on the way; a NaN kept
        // here would survive every later ComputeNormals, which adds to it.
        if (!std::isfinite(p.nx) || !std::isfinite(p.ny) || !std::isfinite(p.nz)) p.nx = p.ny = p.nz = 0.0f;
    }
}

bool CMesh::BoundingBox(Vector* lo, Vector* hi) const
{
    if (!pFaces || !pPoints || nPoints <= 0) return false;
    Vector l(pPoints[0].x, pPoints[0].y, pPoints[0].z);
    Vector h = l;
    for (int i = 0; i < nPoints; ++i) {
        const POINT_PLY& p = pPoints[i];
        if (l.x > p.x) l.x = p.x;
        if (l.y > p.y) l.y = p.y;
        if (l.z > p.z) l.z = p.z;
        if (p.x > h.x) h.x = p.x;
        if (p.y > h.y) h.y = p.y;
        if (p.z > h.z) h.z = p.z;
    }
    *lo = l;
    *hi = h;
    return true;
}

void CMesh::Normalisation(float radius)
{
    Vector lo, hi;
    if (!BoundingBox(&lo, &hi)) return;
    const Vector centre = (lo + hi) / 2.0f;
    const float half = (hi - centre).length();
    const bool finiteBox = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) && std::isfinite(hi.x) &&
                           std::isfinite(hi.y) && std::isfinite(hi.z);
    // Below about 1e-19 the float half-diagonal underflows (its squares
    // leave the float range): measured in double too.
    const bool tinyBox = half < 1e-18f && (lo.x != hi.x || lo.y != hi.y || lo.z != hi.z);
    if (finiteBox && (!std::isfinite(half) || tinyBox)) {
        NormaliseWide(lo, hi, radius);
        return;
    }
    // A single point, or a box with an infinite corner, has no scale.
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

// The face's unit normal from its first three corners, stored in the face and
// added onto each corner's normal in slot order: a corner named twice
// receives both additions in turn.
inline void AddFaceNormal(POINT_PLY* pts, FACE_PLY& f, const Vector& n)
{
    f.nx = n.x;
    f.ny = n.y;
    f.nz = n.z;
    for (int k = 0; k < f.nVertex; ++k) {
        POINT_PLY& p = pts[f.pVertex[k]];
        p.nx += n.x;
        p.ny += n.y;
        p.nz += n.z;
    }
}

#if defined(TORVANE_FOUR_LANES)
// Corner k of faces f[0] to f[3] as rows of x, y and z. Each position is read
// alone (8 bytes and 4), never with the normal beside it: a load that also
// covered a normal just added to would wait for that store to land.
inline void LoadPositions(const POINT_PLY* pts, const FACE_PLY* f, int k, __m128& x, __m128& y, __m128& z)
{
    auto row = [&](int j) {
        const POINT_PLY& p = pts[f[j].pVertex[k]];
        const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.x));
        return _mm_movelh_ps(xy, _mm_load_ss(&p.z));
    };
    __m128 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0;
    y = r1;
    z = r2;
}
#endif

} // namespace

void CMesh::ComputeNormals()
{
    if (!pFaces || !pPoints) return;
    POINT_PLY* const pts = pPoints;
    // Faces in index order, each adding its normal to its corners as it goes:
    // the corners were just read for the normal, so the additions find their
    // cache lines still cached whatever the numbering of the points.
    int i = 0;
#if defined(TORVANE_FOUR_LANES)
    // Four normals at a time in the float steps of Vector's; their additions
    // stay scalar and in face order.
    for (; i + 4 <= nFaces; i += 4) {
        FACE_PLY* const f = pFaces + i;
        __m128 nx, ny, nz;
        UnitNormals(pts, f, LoadPositions, nx, ny, nz);
        alignas(16) float n[3][4];
        _mm_store_ps(n[0], nx);
        _mm_store_ps(n[1], ny);
        _mm_store_ps(n[2], nz);
        for (int j = 0; j < 4; ++j) AddFaceNormal(pts, f[j], Vector(n[0][j], n[1][j], n[2][j]));
    }
#endif
    for (; i < nFaces; ++i) {
        FACE_PLY& f = pFaces[i];
        const POINT_PLY& a = pts[f.pVertex[0]];
        const POINT_PLY& b = pts[f.pVertex[1]];
        const POINT_PLY& c = pts[f.pVertex[2]];
        const Vector p0(a.x, a.y, a.z);
        Vector n = (Vector(b.x, b.y, b.z) - p0) ^ (Vector(c.x, c.y, c.z) - p0);
        n.normalize();
        AddFaceNormal(pts, f, n);
    }
    i = 0;
#if defined(TORVANE_FOUR_LANES)
    // Four points at a time. Each load takes the float after nz along, and
    // stores it back.
    for (; i + 4 <= nPoints; i += 4) {
        POINT_PLY* const q = pts + i;
        __m128 x = _mm_loadu_ps(&q[0].nx);
        __m128 y = _mm_loadu_ps(&q[1].nx);
        __m128 z = _mm_loadu_ps(&q[2].nx);
        __m128 w = _mm_loadu_ps(&q[3].nx);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        NormalizeRows(x, y, z);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        _mm_storeu_ps(&q[0].nx, x);
        _mm_storeu_ps(&q[1].nx, y);
        _mm_storeu_ps(&q[2].nx, z);
        _mm_storeu_ps(&q[3].nx, w);
    }
#endif
    for (; i < nPoints; ++i) {
        POINT_PLY& p = pts[i];
        Vector n(p.nx, p.ny, p.nz);
        n.normalize();
        p.nx = n.x;
        p.ny = n.y;
        p.nz = n.z;
    }
}
