#ifndef TORVANE_TESTS_FORMATS_MESHTEXT_H
#define TORVANE_TESTS_FORMATS_MESHTEXT_H

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/Shapes.h"

// A shape written as the other formats' files, positions in their shortest
// exact form (read back, they give the same floats), for tests and benchmarks.
namespace meshtext {

inline void Append(std::string* out, float v)
{
    char tmp[32];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    out->append(tmp, r.ptr);
}

inline void Append(std::string* out, uint64_t v)
{
    char tmp[24];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    out->append(tmp, r.ptr);
}

// "v x y z" lines, then "f a b c" lines with indices from 1.
inline std::string Obj(const shapes::Shape& s)
{
    std::string out;
    for (size_t i = 0; i < s.xyz.size(); i += 3) {
        out += "v ";
        Append(&out, s.xyz[i]);
        out += ' ';
        Append(&out, s.xyz[i + 1]);
        out += ' ';
        Append(&out, s.xyz[i + 2]);
        out += '\n';
    }
    for (size_t t = 0; t < s.tri.size(); t += 3) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            Append(&out, static_cast<uint64_t>(s.tri[t + k]) + 1);
        }
        out += '\n';
    }
    return out;
}

// "OFF", the counts, "x y z" lines, "3 a b c" lines.
inline std::string Off(const shapes::Shape& s)
{
    std::string out = "OFF\n";
    Append(&out, static_cast<uint64_t>(s.Points()));
    out += ' ';
    Append(&out, static_cast<uint64_t>(s.Faces()));
    out += " 0\n";
    for (size_t i = 0; i < s.xyz.size(); i += 3) {
        Append(&out, s.xyz[i]);
        out += ' ';
        Append(&out, s.xyz[i + 1]);
        out += ' ';
        Append(&out, s.xyz[i + 2]);
        out += '\n';
    }
    for (size_t t = 0; t < s.tri.size(); t += 3) {
        out += '3';
        for (int k = 0; k < 3; ++k) {
            out += ' ';
            Append(&out, static_cast<uint64_t>(s.tri[t + k]));
        }
        out += '\n';
    }
    return out;
}

// Binary STL: an 80-byte header, the count, 50 bytes per triangle (a zero
// normal, the corners, a zero attribute word), little-endian.
inline std::string StlBinary(const shapes::Shape& s, const std::string& header = "binary STL written by a test")
{
    std::string out(84, '\0');
    std::memcpy(&out[0], header.data(), header.size() < 80 ? header.size() : 80);
    const uint32_t n = static_cast<uint32_t>(s.Faces());
    for (int k = 0; k < 4; ++k) out[80 + k] = static_cast<char>((n >> (8 * k)) & 0xFF);
    for (size_t t = 0; t < s.tri.size(); t += 3) {
        char rec[50] = {};
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                uint32_t w;
                std::memcpy(&w, &s.xyz[3 * s.tri[t + c] + k], 4);
                for (int b = 0; b < 4; ++b) rec[12 + 12 * c + 4 * k + b] = static_cast<char>((w >> (8 * b)) & 0xFF);
            }
        out.append(rec, 50);
    }
    return out;
}

// ASCII STL, one solid.
inline std::string StlAscii(const shapes::Shape& s)
{
    std::string out = "solid shape\n";
    for (size_t t = 0; t < s.tri.size(); t += 3) {
        out += "  facet normal 0 0 0\n    outer loop\n";
        for (int c = 0; c < 3; ++c) {
            out += "      vertex ";
            for (int k = 0; k < 3; ++k) {
                Append(&out, s.xyz[3 * s.tri[t + c] + k]);
                out += k < 2 ? ' ' : '\n';
            }
        }
        out += "    endloop\n  endfacet\n";
    }
    return out + "endsolid shape\n";
}

} // namespace meshtext

#endif
