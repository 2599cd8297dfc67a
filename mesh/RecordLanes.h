#ifndef TORVANE_MESH_RECORDLANES_H
#define TORVANE_MESH_RECORDLANES_H

// Four-lane loads of the reader's point and face records
// (support/FourLanes.h), in exactly the float steps of the scalar code.

#include <cstddef>

#include "ply/readPLY.h"
#include "support/FourLanes.h"

// The four-float loads below read whole rows out of the records: from x they
// take x, y, z and nx, from nx they take nx, ny, nz and u.
static_assert(sizeof(POINT_PLY) == 12 * sizeof(float), "a point is twelve packed floats");
static_assert(offsetof(POINT_PLY, nx) == 3 * sizeof(float) && offsetof(POINT_PLY, u) == 6 * sizeof(float),
              "position, normal and u follow each other");

// Whether a four-float load from a face's nx stays inside the record: true
// where a pointer is 8 bytes wide (the padding after nz is read and dropped),
// false on 32-bit targets, where such a load would run past the last face.
constexpr bool kFaceNormalRowInRecord = offsetof(FACE_PLY, nx) + 4 * sizeof(float) <= sizeof(FACE_PLY);
static_assert(offsetof(FACE_PLY, ny) == offsetof(FACE_PLY, nx) + sizeof(float) &&
                  offsetof(FACE_PLY, nz) == offsetof(FACE_PLY, nx) + 2 * sizeof(float),
              "a face normal is three packed floats");

#if defined(TORVANE_FOUR_LANES)
// Corner k of faces f[0] to f[3] as rows of x, y and z. Each load takes the
// float after z along; it ends in the unused fourth row.
inline void LoadCorners(const POINT_PLY* pts, const FACE_PLY* f, int k, __m128& x, __m128& y, __m128& z)
{
    __m128 r0 = _mm_loadu_ps(&pts[f[0].pVertex[k]].x);
    __m128 r1 = _mm_loadu_ps(&pts[f[1].pVertex[k]].x);
    __m128 r2 = _mm_loadu_ps(&pts[f[2].pVertex[k]].x);
    __m128 r3 = _mm_loadu_ps(&pts[f[3].pVertex[k]].x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    x = r0;
    y = r1;
    z = r2;
}

// A face's normal in lanes 0 to 2; lane 3 holds whatever follows nz (the
// record's padding) or 0, and callers mask or ignore it.
inline __m128 LoadFaceNormal(const FACE_PLY& f)
{
    if (kFaceNormalRowInRecord) return _mm_loadu_ps(&f.nx);
    return _mm_setr_ps(f.nx, f.ny, f.nz, 0.0f);
}

// The unit normals of faces f[0] to f[3] from their first three corners,
// Vector's cross product and normalize lane by lane; load gathers corner k
// as rows of x, y and z, as LoadCorners does.
template <class Load>
inline void UnitNormals(const POINT_PLY* pts, const FACE_PLY* f, Load load, __m128& nx, __m128& ny, __m128& nz)
{
    __m128 ax, ay, az, bx, by, bz, cx, cy, cz;
    load(pts, f, 0, ax, ay, az);
    load(pts, f, 1, bx, by, bz);
    load(pts, f, 2, cx, cy, cz);
    const __m128 ux = _mm_sub_ps(bx, ax), uy = _mm_sub_ps(by, ay), uz = _mm_sub_ps(bz, az);
    const __m128 vx = _mm_sub_ps(cx, ax), vy = _mm_sub_ps(cy, ay), vz = _mm_sub_ps(cz, az);
    nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
    ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
    nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
    NormalizeRows(nx, ny, nz);
}

#endif

#endif
