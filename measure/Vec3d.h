#ifndef TORVANE_MEASURE_VEC3D_H
#define TORVANE_MEASURE_VEC3D_H

#include <algorithm>
#include <cmath>

#include "ply/readPLY.h"

// Three doubles, for measures taken in double from a mesh's floats: a float
// converts exactly, so the figures do not depend on float rounding. Plain
// data: Vec3d{} is zero, a Vec3d declared without braces is not set, so that
// large arrays of them are not cleared before they are written.
struct Vec3d {
    double x, y, z;
};

inline Vec3d PositionOf(const POINT_PLY& p) { return {p.x, p.y, p.z}; }

// A point's position alone: the copies that searches and passes over the
// faces read take a quarter of a POINT_PLY record's memory.
struct Point3f {
    float x, y, z;
};

inline Vec3d PositionOf(const Point3f& p) { return {p.x, p.y, p.z}; }
inline Vec3d operator+(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(const Vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d Cross(const Vec3d& a, const Vec3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3d& a) { return std::sqrt(Dot(a, a)); }

// The angle in degrees between two unit vectors. The dot product is clamped
// before acos: rounding can push a unit dot product past 1.
inline double AngleBetweenDeg(const Vec3d& a, const Vec3d& b)
{
    const double c = std::min(1.0, std::max(-1.0, Dot(a, b)));
    return std::acos(c) * (180.0 / 3.14159265358979323846);
}

#endif
