// The hand-written number scanners against the C library they stand for.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "ply/PlyNumber.h"

namespace {

// Passes each token to one of the project's scanners and to the matching C library conversion,
// then requires the same verdict and, for an accepted token, the same value. The library takes a
// terminated string and the scanner a begin and an end pointer, so the library counts as accepting
// only when it consumed the string to its end. Floats are compared as bit patterns, which tells -0
// from +0 and shows an error in the last bit. Fixed tables cover spellings and limits; a seeded
// generator adds arbitrary floats.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// strtof over the whole token, as the reader demands: false when it stops early.
bool LibraryFloat(const std::string& s, float* out)
{
    char* end = nullptr;
    *out = std::strtof(s.c_str(), &end);
    // For an empty string end equals both start and finish, so emptiness needs its own test.
    return !s.empty() && end == s.c_str() + s.size();
}

void ExpectSameFloat(const std::string& s)
{
    // The odd start value exposes a scanner that reports success without storing anything.
    float want, got = -12345.0f;
    const bool ok = LibraryFloat(s, &want);
    // ASSERT_EQ leaves only this helper, so the caller goes on to its next token.
    ASSERT_EQ(PLY_ScanFloat(s.data(), s.data() + s.size(), &got), ok) << s;
    if (!ok) return;
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << s;
    } else {
        EXPECT_EQ(Bits(got), Bits(want)) << s;
    }
}

TEST(PlyNumber, FloatFormsAsStrtof)
{
    const char* rows[] = {
        "0", "-0", "+0", "1", "+1.5", "-2.25", ".5", "5.", "1e10", "1E-10", "1e+3", "-1.5e-3", "0x1p3",
        "0X1.8P-1", "-0x.8p1", "inf", "-INF", "+Infinity", "nan", "NaN", "-nan", "nan(123)", "3.4028235e38",
        "3.4028236e38", "1e39", "1e-38", "1e-45", "1e-46", "1.17549435e-38", "0.000000000000000000000000000001",
        "123456789012345678901234567890", "16777217", "0.1", "2.5000000000000000000000000001",
        "1.00000005960464477539062500001", "1.000000059604644775390625",
        // Not numbers, or not only numbers.
        "", "+", "-", ".", "e5", "1e", "1e+", "1.5x", "0x", "1..2", "--1", "+-1", "inf5", "nanx", "1,5", "0x1p",
        "1e5.5", " 1",
    };
    for (const char* s : rows) ExpectSameFloat(s);
}

TEST(PlyNumber, FloatRoundTripOfRandomBits)
{
    std::mt19937 rng(42);
    for (int i = 0; i < 20000; ++i) {
        // Any 32-bit pattern may come up, including NaNs, infinities and subnormals.
        const uint32_t b = rng();
        float f;
        std::memcpy(&f, &b, 4);
        char text[64];
        // Nine significant digits are enough to identify a float; %a gives its exact value in
        // hexadecimal.
        std::snprintf(text, sizeof text, i % 3 == 0 ? "%.9g" : i % 3 == 1 ? "%.12e" : "%a", static_cast<double>(f));
        ExpectSameFloat(text);
        // Halfway cases need every digit: the exact decimal of a double between two floats.
        std::snprintf(text, sizeof text, "%.40g", static_cast<double>(f) * (1 + 1.0 / (1 << 25)));
        ExpectSameFloat(text);
    }
}

TEST(PlyNumber, DoubleAsStrtod)
{
    const char* rows[] = {"0.1", "-1e300", "1e-320", "+4", "0x1.fffffffffffffp1023", "1e400", "abc", "1 "};
    for (const char* s : rows) {
        const std::string t = s;
        char* end = nullptr;
        const double want = std::strtod(t.c_str(), &end);
        const bool ok = end == t.c_str() + t.size();
        double got = 0;
        ASSERT_EQ(PLY_ScanDouble(t.data(), t.data() + t.size(), &got), ok) << s;
        if (ok) {
            EXPECT_EQ(got, want) << s;
        }
    }
}

TEST(PlyNumber, IntegersAsTheCConversionsStoreThem)
{
    const char* rows[] = {"0", "7", "+7", "-7", "255", "256", "4294967295", "4294967296", "-4294967295",
                          "2147483647", "2147483648", "-2147483648", "-2147483649", "18446744073709551615",
                          "18446744073709551616", "99999999999999999999999", "-99999999999999999999999",
                          "0012", "", "+", "-", "1x", "0x10", "1.0", " 1"};
    for (const char* s : rows) {
        const std::string t = s;
        char* end = nullptr;
        errno = 0;
        const unsigned long ul = std::strtoul(t.c_str(), &end, 10);
        // strtoul skips leading blanks but the integer scanners must not, so " 1" is expected to
        // fail here, while LibraryFloat accepts it.
        bool ok = !t.empty() && end == t.c_str() + t.size() && t[0] != ' ';
        uint32_t u = 12345;
        ASSERT_EQ(PLY_ScanUnsigned(t.data(), t.data() + t.size(), &u), ok) << s;
        if (ok) {
            // With a 64-bit long the low 32 bits remain: 4294967296 gives 0 and -7 gives
            // 4294967289.
            EXPECT_EQ(u, static_cast<uint32_t>(ul)) << s;
        }
        const long l = std::strtol(t.c_str(), &end, 10);
        ok = !t.empty() && end == t.c_str() + t.size() && t[0] != ' ';
        int32_t d = 12345;
        ASSERT_EQ(PLY_ScanSigned(t.data(), t.data() + t.size(), &d), ok) << s;
        if (ok) {
            // strtol saturates first: with a 64-bit long, 99999999999999999999999 becomes
            // LONG_MAX, whose low 32 bits are -1, and its negative becomes LONG_MIN, which gives
            // 0.
            EXPECT_EQ(d, static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(l)))) << s;
        }
    }
}

} // namespace
