/*
 * Converts a token given as a begin and end pointer, with no terminator needed, to a float, double
 * or 32-bit integer. The whole token must be a number, or the result is false and the output stays
 * untouched. Reals try from_chars first and fall back to the C library; integers go through
 * ScanDecimal in 64 bits and are then narrowed.
 */
#include "ply/PlyNumber.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// Digits and sign as strtoul / strtol see them, saturating in 64 bits.
bool ScanDecimal(const char* p, const char* end, bool* negative, uint64_t* magnitude, bool* overflow)
{
    *negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        *negative = *p == '-';
        ++p;
    }
    if (p == end) return false;
    uint64_t v = 0;
    bool over = false;
    for (; p < end; ++p) {
        // Characters below '0' wrap to large unsigned values, so one comparison rejects both sides
        // of the digit range.
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        // Tests before multiplying, so v never wraps: 1844674407370955161 still accepts a 5,
        // giving UINT64_MAX, but not a 6. Scanning goes on after an overflow so that a later
        // non-digit is still refused.
        if (v > (UINT64_MAX - d) / 10) over = true;
        else v = v * 10 + d;
    }
    *magnitude = v;
    *overflow = over;
    return true;
}

// The C library on a NUL-terminated copy, for the forms from_chars does not
// take (a leading '+', hex digits, values out of range).
template <typename T, typename F>
bool ScanWithLibrary(const char* begin, const char* end, T* out, F convert)
{
    const size_t n = static_cast<size_t>(end - begin);
    char small[128];
    std::string big;
    char* text = small;
    if (n < sizeof small) {
        std::memcpy(small, begin, n);
        small[n] = '\0';
    } else {
        big.assign(begin, n);
        text = &big[0];
    }
    char* stop = nullptr;
    const T v = convert(text, &stop);
    // An empty text needs its own test, since the conversion stops at its start, which is also its
    // end.
    if (stop != text + n || n == 0) return false;
    *out = v;
    return true;
}

template <typename T, typename F>
bool ScanReal(const char* begin, const char* end, T* out, F convert)
{
    T v;
    const std::from_chars_result r = std::from_chars(begin, end, v);
    // A partial match such as "1.5x" also falls through, and the library's stop position then
    // rejects it.
    if (r.ec == std::errc() && r.ptr == end) {
        *out = v;
        return true;
    }
    return ScanWithLibrary(begin, end, out, convert);
}

} // namespace

bool PLY_ScanFloat(const char* begin, const char* end, float* out)
{
    return ScanReal(begin, end, out, [](const char* s, char** stop) { return std::strtof(s, stop); });
}

bool PLY_ScanDouble(const char* begin, const char* end, double* out)
{
    return ScanReal(begin, end, out, [](const char* s, char** stop) { return std::strtod(s, stop); });
}

// The low 32 bits of the 64-bit value are kept, so "-1" gives 4294967295 and "4294967296" gives 0.
bool PLY_ScanUnsigned(const char* begin, const char* end, uint32_t* out)
{
    bool negative, overflow;
    uint64_t m;
    if (!ScanDecimal(begin, end, &negative, &m, &overflow)) return false;
    // strtoul gives ULONG_MAX on overflow whatever the sign, else wraps a negation.
    const uint64_t v = overflow ? UINT64_MAX : negative ? 0 - m : m;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool PLY_ScanSigned(const char* begin, const char* end, int32_t* out)
{
    bool negative, overflow;
    uint64_t m;
    if (!ScanDecimal(begin, end, &negative, &m, &overflow)) return false;
    int64_t v;
    // INT64_MIN has a magnitude one above INT64_MAX, hence the + 1. Negating in unsigned
    // arithmetic avoids signed overflow at that limit.
    if (negative) v = (overflow || m > uint64_t(INT64_MAX) + 1) ? INT64_MIN : static_cast<int64_t>(0 - m);
    else v = (overflow || m > uint64_t(INT64_MAX)) ? INT64_MAX : static_cast<int64_t>(m);
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    return true;
}
