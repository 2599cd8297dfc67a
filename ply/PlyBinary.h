#ifndef TORVANE_PLY_PLYBINARY_H
#define TORVANE_PLY_PLYBINARY_H

#include <cstdint>
#include <cstring>

#include "ply/PlyLayout.h"

// Binary values of the data section: memcpy into an unsigned word, swapped
// with shifts when the file's byte order is not the machine's.

inline uint16_t PLY_Load16(const unsigned char* p, bool swap)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

inline uint32_t PLY_Load32(const unsigned char* p, bool swap)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

inline uint64_t PLY_Load64(const unsigned char* p, bool swap)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (swap) {
        const uint64_t lo = PLY_Load32(p, true);
        const uint64_t hi = PLY_Load32(p + 4, true);
        v = (lo << 32) | hi;
    }
    return v;
}

inline float PLY_LoadFloat(const unsigned char* p, bool swap)
{
    const uint32_t w = PLY_Load32(p, swap);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

inline double PLY_LoadDouble(const unsigned char* p, bool swap)
{
    const uint64_t w = PLY_Load64(p, swap);
    double d;
    std::memcpy(&d, &w, 8);
    return d;
}

// The value of an integer-typed binary value; 0 for the real types.
inline int64_t PLY_LoadInteger(PlyScalar t, const unsigned char* p, bool swap)
{
    switch (t) {
    case PLY_SCALAR_INT8: return static_cast<int8_t>(p[0]);
    case PLY_SCALAR_UINT8: return p[0];
    case PLY_SCALAR_INT16: return static_cast<int16_t>(PLY_Load16(p, swap));
    case PLY_SCALAR_UINT16: return PLY_Load16(p, swap);
    case PLY_SCALAR_INT32: return static_cast<int32_t>(PLY_Load32(p, swap));
    case PLY_SCALAR_UINT32: return PLY_Load32(p, swap);
    default: return 0;
    }
}

#endif
