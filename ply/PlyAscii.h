#ifndef TORVANE_PLY_PLYASCII_H
#define TORVANE_PLY_PLYASCII_H

#include <charconv>
#include <cstdint>
#include <system_error>

#include "ply/PlyInput.h"
#include "ply/PlyLayout.h"

// One value of an ASCII data section, of its declared type.
enum PlyAsciiResult {
    PLY_ASCII_OK,
    PLY_ASCII_END,     // the input ended before the value
    PLY_ASCII_BAD,     // the token is not a number of the type
    PLY_ASCII_RANGE,   // an integer outside the type's range
    PLY_ASCII_FAILED,  // the input could not be read (in.why)
    PLY_ASCII_LONG,    // a token longer than kPlyLongestToken, which no value is
};

// The longest token a value may be: far more than any number needs (the
// longest float of the C forms has about 120 significant characters), little
// enough that a token of zeros without end is refused before it fills memory.
const int kPlyLongestToken = 512;

// integer: the value is in i (within the type's range when OK); otherwise
// it is in d. On PLY_ASCII_RANGE the token is in token / tokenLength. On
// PLY_ASCII_LONG in.p is at the token's first byte.
struct PLY_ASCII_VALUE {
    bool integer;
    int64_t i;
    double d;
    const char* token;
    int tokenLength;
};

// Reads the next whitespace-separated token as a value of type t. Reals are
// read as %f / %lf read them (inf, nan and values beyond the range included);
// integers are decimal, with an optional sign, and must fit the type.
inline PlyAsciiResult PLY_ReadAsciiValue(PlyInput& in, PlyScalar t, PLY_ASCII_VALUE* v);

// The whole of PLY_ReadAsciiValue: refills, long tokens, every C form.
PlyAsciiResult PLY_ReadAsciiValueSlow(PlyInput& in, PlyScalar t, PLY_ASCII_VALUE* v);

namespace ply_ascii {

extern const bool kSpace[256];
// Lowest and highest value of each integer type, by PlyScalar.
extern const int64_t kLowest[9];
extern const int64_t kHighest[9];

inline bool Space(char c) { return kSpace[static_cast<unsigned char>(c)]; }
inline bool Digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

} // namespace ply_ascii

// The common token, inline: a float that from_chars takes whole, or an
// integer of at most nine digits, ending before the end of the buffer.
inline PlyAsciiResult PLY_ReadAsciiValue(PlyInput& in, PlyScalar t, PLY_ASCII_VALUE* v)
{
    using namespace ply_ascii;
    const char* p = in.p;
    while (Space(*p)) ++p;
    if (p < in.end) {
        if (t == PLY_SCALAR_FLOAT32) {
            float f;
            const std::from_chars_result r = std::from_chars(p, in.end, f);
            if (r.ec == std::errc() && r.ptr < in.end && Space(*r.ptr) && r.ptr - p <= kPlyLongestToken) {
                v->integer = false;
                v->d = f;
                in.p = r.ptr;
                return PLY_ASCII_OK;
            }
        } else if (t != PLY_SCALAR_FLOAT64) {
            const char* c = p;
            const bool negative = *c == '-';
            if (negative) ++c;
            const char* digits = c;
            uint32_t n = 0;
            while (Digit(*c) && c - digits < 9) n = n * 10 + static_cast<uint32_t>(*c++ - '0');
            if (c != digits && c < in.end && Space(*c)) {
                const int64_t i = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
                if (i >= kLowest[t] && i <= kHighest[t]) {
                    v->integer = true;
                    v->i = i;
                    in.p = c;
                    return PLY_ASCII_OK;
                }
            }
        }
    }
    in.p = p;
    return PLY_ReadAsciiValueSlow(in, t, v);
}

#endif
