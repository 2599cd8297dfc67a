#include "ply/PlyAscii.h"

#include "ply/PlyNumber.h"

namespace ply_ascii {

// The bytes isspace takes in the C locale: \t \n \v \f \r and the space (32); the rest are zero.
const bool kSpace[256] = {false, false, false, false, false, false, false, false, false, true, true, true, true, true,
                          false, false, false, false, false, false, false, false, false, false, false, false, false,
                          false, false, false, false, false, true};
const int64_t kLowest[9] = {0, INT8_MIN, 0, INT16_MIN, 0, INT32_MIN, 0, 0, 0};
const int64_t kHighest[9] = {0, INT8_MAX, UINT8_MAX, INT16_MAX, UINT16_MAX, INT32_MAX, UINT32_MAX, 0, 0};

} // namespace ply_ascii

namespace {

using ply_ascii::Digit;
using ply_ascii::Space;

bool IsInteger(PlyScalar t) { return t != PLY_SCALAR_FLOAT32 && t != PLY_SCALAR_FLOAT64; }

// A whole token as a decimal integer, sign and leading zeros allowed;
// magnitudes beyond 64 bits saturate (they are out of every range).
bool ScanInteger(const char* p, const char* end, int64_t* out)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end) return false;
    uint64_t m = 0;
    for (; p < end; ++p) {
        if (!Digit(*p)) return false;
        const unsigned d = static_cast<unsigned>(*p - '0');
        m = m > (UINT64_MAX - d) / 10 ? UINT64_MAX : m * 10 + d;
    }
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (m > limit) m = limit;
    *out = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

bool Convert(PlyScalar t, const char* b, const char* e, PLY_ASCII_VALUE* v)
{
    if (t == PLY_SCALAR_FLOAT32) {
        float f;
        if (!PLY_ScanFloat(b, e, &f)) return false;
        v->d = f;
        return true;
    }
    if (t == PLY_SCALAR_FLOAT64) return PLY_ScanDouble(b, e, &v->d);
    return ScanInteger(b, e, &v->i);
}

} // namespace

PlyAsciiResult PLY_ReadAsciiValueSlow(PlyInput& in, PlyScalar t, PLY_ASCII_VALUE* v)
{
    v->integer = IsInteger(t);
    for (;;) {
        while (Space(*in.p)) ++in.p;
        if (in.p >= in.end) {
            in.p = in.end;
            if (in.eof) return PLY_ASCII_END;
            if (!in.Refill(in.end)) return PLY_ASCII_FAILED;
            continue;
        }
        // A token that reaches the end of the buffer may go on in the next
        // block: it is read again once that has come.
        const char* q = in.p;
        while (!Space(*q)) ++q;
        if (q - in.p > kPlyLongestToken) return PLY_ASCII_LONG;
        if (q == in.end && !in.eof) {
            if (!in.Refill(in.p)) return PLY_ASCII_FAILED;
            continue;
        }
        const char* b = in.p;
        in.p = q;
        if (!Convert(t, b, q, v)) return PLY_ASCII_BAD;
        if (v->integer) {
            if (v->i < ply_ascii::kLowest[t] || v->i > ply_ascii::kHighest[t]) {
                v->token = b;
                v->tokenLength = static_cast<int>(q - b < 40 ? q - b : 40);
                return PLY_ASCII_RANGE;
            }
        }
        return PLY_ASCII_OK;
    }
}
