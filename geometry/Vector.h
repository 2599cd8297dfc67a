#ifndef TORVANE_GEOMETRY_VECTOR_H
#define TORVANE_GEOMETRY_VECTOR_H

#include <cmath>

// Three single-precision components and nothing else. Every result is a float,
// computed step by step in float; no operation uses a tolerance.
//
// operator< and operator> are not an ordering: each is true as soon as one
// component compares that way, so both can hold for the same pair.
class Vector {
public:
    float x, y, z;

    Vector() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    Vector(const Vector&) = default;
    Vector& operator=(const Vector&) = default;

    void VecteurNew(float ax, float ay, float az) { x = ax; y = ay; z = az; }

    Vector operator+(const Vector& v) const { return Vector(x + v.x, y + v.y, z + v.z); }
    Vector operator-(const Vector& v) const { return Vector(x - v.x, y - v.y, z - v.z); }
    Vector operator*(const Vector& v) const { return Vector(x * v.x, y * v.y, z * v.z); }
    Vector operator/(const Vector& v) const { return Vector(x / v.x, y / v.y, z / v.z); }
    Vector operator+(float s) const { return Vector(x + s, y + s, z + s); }
    Vector operator-(float s) const { return Vector(x - s, y - s, z - s); }
    Vector operator*(float s) const { return Vector(x * s, y * s, z * s); }
    Vector operator/(float s) const { return Vector(x / s, y / s, z / s); }
    Vector operator-() const { return Vector(-x, -y, -z); }

    // Right-handed cross product: (1,0,0) ^ (0,1,0) == (0,0,1).
    Vector operator^(const Vector& v) const
    {
        return Vector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }

    Vector& operator+=(const Vector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector& operator-=(const Vector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector& operator+=(float s) { x += s; y += s; z += s; return *this; }
    Vector& operator-=(float s) { x -= s; y -= s; z -= s; return *this; }
    Vector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    float operator%(const Vector& v) const { return x * v.x + y * v.y + z * v.z; }

    float length() const { return std::sqrt(x * x + y * y + z * z); }

    float distance(const Vector& v) const
    {
        const float dx = x - v.x, dy = y - v.y, dz = z - v.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // No guard: a zero-length operand gives NaN, and the result is not clamped.
    float CosAngle(Vector& v) const
    {
        const float d = v % *this;
        const float lv = v.length();
        const float lt = length();
        return d / (lt * lv);
    }

    // Exact zero test: a vector whose squared length rounds to 0 becomes
    // (0,0,0) without a division; a NaN length divides and spreads the NaN.
    void normalize()
    {
        const float l = std::sqrt(x * x + y * y + z * z);
        if (l == 0.0f) {
            x = y = z = 0.0f;
            return;
        }
        x /= l;
        y /= l;
        z /= l;
    }

    bool operator==(const Vector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector& v) const { return !(*this == v); }
    bool operator>(const Vector& v) const { return x > v.x || y > v.y || z > v.z; }
    bool operator<(const Vector& v) const { return x < v.x || y < v.y || z < v.z; }
};

#endif
