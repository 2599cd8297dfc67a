#ifndef TORVANE_MESH_NOISESTREAM_H
#define TORVANE_MESH_NOISESTREAM_H

#include <cstdint>

// A pseudo-random stream that gives the same bits for the same seed on every
// compiler, standard library and processor: the integers come from
// xoshiro256** (Blackman and Vigna, 2018, "Scrambled linear pseudorandom
// number generators"), its four state words filled from the seed by splitmix64
// (Steele, Lea and Flood, 2014, as Vigna's reference seeding does), and the
// doubles from those integers through + - * / and sqrt only, which IEEE 754
// rounds exactly, and PortableLog below; no library distribution, no libm.
//
// The state is a plain value: copying a stream copies where it stands, and
// the copy then draws the same values as the original would.
class CNoiseStream {
public:
    // The seed of every stream that was not given one.
    static constexpr uint64_t kDefaultSeed = 0x5EEDC0DE2A61F3B7ull;

    CNoiseStream() { Seed(kDefaultSeed); }
    explicit CNoiseStream(uint64_t seed) { Seed(seed); }

    // Restarts the stream: state words are four successive splitmix64 outputs
    // from seed, and no Gaussian is held over. Any seed is valid, 0 included.
    void Seed(uint64_t seed);
    // Sets the four xoshiro256** state words directly, as published test
    // vectors give them; drops a held Gaussian. The words must not all be 0
    // (the one state the generator never leaves); such a state is replaced by
    // Seed(kDefaultSeed).
    void SetState(const uint64_t state[4]);

    // The next 64 bits of xoshiro256**.
    uint64_t NextU64();
    // The top 53 bits of NextU64 times 2^-53: a double in [0, 1), every value
    // a multiple of 2^-53, each with probability 2^-53.
    double Uniform();
    // A standard normal draw, N(0, 1), by Marsaglia's polar method (Marsaglia
    // and Bray, 1964): u, v = 2 Uniform() - 1 until 0 < s = u^2 + v^2 < 1, then
    // u f and v f with f = sqrt(-2 log(s) / s). The first is returned, the
    // second is held and returned by the next call (Seed drops it).
    double Gaussian();

private:
    uint64_t s[4];
    double spare;
    bool hasSpare;
};

// The natural logarithm of x to within a few units in the last place, from
// + - * / and bit operations only, so that it gives the same bits everywhere
// (std::log may differ between libraries). x = 2^e m with m in [sqrt(1/2),
// sqrt(2)), log m = 2 atanh(t) with t = (m - 1) / (m + 1), summed as a fixed
// odd series, plus e log 2. Subnormal x is handled; log(0) is -infinity,
// log(+infinity) is +infinity, negative x and NaN give NaN.
double PortableLog(double x);

#endif
