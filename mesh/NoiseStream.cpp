#include "mesh/NoiseStream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint64_t SplitMix64(uint64_t* x)
{
    uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double FromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

} // namespace

void CNoiseStream::Seed(uint64_t seed)
{
    // Four successive outputs of a bijection of distinct counters are
    // distinct, so at most one of them is 0: never the all-zero state.
    for (uint64_t& w : s) w = SplitMix64(&seed);
    spare = 0.0;
    hasSpare = false;
}

void CNoiseStream::SetState(const uint64_t state[4])
{
    if ((state[0] | state[1] | state[2] | state[3]) == 0) {
        Seed(kDefaultSeed);
        return;
    }
    for (int i = 0; i < 4; ++i) s[i] = state[i];
    spare = 0.0;
    hasSpare = false;
}

uint64_t CNoiseStream::NextU64()
{
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

double CNoiseStream::Uniform()
{
    // The top bits: xoshiro's lowest bits are its weakest.
    return static_cast<double>(NextU64() >> 11) * 0x1.0p-53;
}

double CNoiseStream::Gaussian()
{
    if (hasSpare) {
        hasSpare = false;
        return spare;
    }
    double u, v, r2;
    do {
        // 2 U - 1 is exact: U is a multiple of 2^-53 below 1.
        u = 2.0 * Uniform() - 1.0;
        v = 2.0 * Uniform() - 1.0;
        r2 = u * u + v * v;
    } while (!(r2 < 1.0 && r2 > 0.0));
    const double f = std::sqrt(-2.0 * PortableLog(r2) / r2);
    spare = v * f;
    hasSpare = true;
    return u * f;
}

double PortableLog(double x)
{
    if (!(x > 0.0)) return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return x;

    int e = 0;
    uint64_t b = Bits(x);
    if ((b >> 52) == 0) {
        // Subnormal: scaled by 2^54 (exact) to get a normal mantissa.
        b = Bits(x * 0x1.0p54);
        e = -54;
    }
    e += static_cast<int>(b >> 52) - 1023;
    // The mantissa with the exponent of 1: m in [1, 2).
    double m = FromBits((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    // |t| <= (sqrt 2 - 1) / (sqrt 2 + 1) < 0.1716, t^2 < 0.0295: the terms
    // after t^21 / 21 are below 2^-60 relative to the first.
    const double f = m - 1.0;  // exact (Sterbenz)
    const double t = f / (m + 1.0);
    const double z = t * t;
    double p = 1.0 / 21.0;
    p = p * z + 1.0 / 19.0;
    p = p * z + 1.0 / 17.0;
    p = p * z + 1.0 / 15.0;
    p = p * z + 1.0 / 13.0;
    p = p * z + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    // log m = 2 t + t R with R = 2 z p; 2 t = f - t f rewrites it as f minus
    // a small correction, which keeps the rounding of t out of the leading
    // term (as in fdlibm's log, Sun Microsystems, 1993).
    const double r = 2.0 * z * p;
    const double hfsq = 0.5 * f * f;
    const double logm = f - (hfsq - t * (hfsq + r));
    // log 2 split (Cody and Waite, 1980): the high part has 32 significant
    // bits, so e times it is exact for every exponent a double has.
    const double ln2Hi = 6.93147180369123816490e-01;
    const double ln2Lo = 1.90821492927058770002e-10;
    const double de = static_cast<double>(e);
    return de * ln2Hi + (logm + de * ln2Lo);
}
