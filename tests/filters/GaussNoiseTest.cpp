/*
 * Checks the noise generator bit for bit against transcribed reference generators, then checks the
 * Gaussian noise that meshes receive from it. The first tests pin the chain from seed to state,
 * 64-bit words, uniforms, logarithm and Gaussians, since a change low in that chain alters the
 * values above it. The mesh tests take a snapshot of the points, call AddGaussNoise and compare
 * the moved points with both the snapshot and the returned report. Each mesh carries its own
 * stream, which a call advances, so the order of calls on a mesh decides its result. Seeds are
 * fixed, so the statistical bounds see the same samples on each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/GaussNoise.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/NoiseStream.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/Shapes.h"

using fixtures::Adopt;

namespace {

// The authors' reference code, transcribed as published (splitmix64.c and
// xoshiro256starstar.c), to hold the stream to it.
struct RefSplitMix64 {
    uint64_t x;
    // Advances the state first and mixes a copy of it, so a seed of 0 still gives non-zero words.
    // Unsigned overflow wraps modulo 2^64, which the algorithm relies on.
    uint64_t next()
    {
        uint64_t z = (x += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
};

struct RefXoshiro256StarStar {
    uint64_t s[4];
    // k must lie in 1 to 63: with k = 0 the right shift would be by 64, which is undefined. The
    // calls here use 7 and 45.
    static inline uint64_t rotl(const uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t next()
    {
        // The output comes from s[1] before the state moves on. From {1, 2, 3, 4}: 2 * 5 = 10,
        // rotated left by 7 is 1280, times 9 is 11520, the first value in the published list
        // below.
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        // The order matters: each step reads words that earlier steps have already changed, and t
        // had to be saved before s[1] was overwritten. From {1, 2, 3, 4}, s[2] becomes 3 ^ 1 = 2,
        // s[3] becomes 4 ^ 2 = 6 and s[1] becomes 2 ^ 2 = 0, so the second output is 0, as
        // published.
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

RefXoshiro256StarStar RefSeeded(uint64_t seed)
{
    RefSplitMix64 sm{seed};
    RefXoshiro256StarStar x;
    // Four consecutive splitmix64 outputs fill s[0] to s[3] in that order; the loop takes w by
    // reference so that it writes into x.
    for (uint64_t& w : x.s) w = sm.next();
    return x;
}

// Gives the representation of a double, so that comparisons tell 0.0 from -0.0 and can match equal
// NaNs. memcpy reads it without breaking the aliasing rules.
uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The step from |x| to the next larger double, the unit in which the tolerances are expressed; for
// 1.0 it is 2^-52. At 0 it is the smallest subnormal, so callers must not use it to scale an error
// around zero.
double Ulp(double x)
{
    const double a = std::fabs(x);
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
}

// A torus of 100 000 points with its normals, as the pipeline hands it over.
void Torus100k(CMesh& m)
{
    Adopt(m, shapes::Torus(400, 250));
    m.ComputeNormals();
}

std::vector<POINT_PLY> PointsOf(const CMesh& m)
{
    return std::vector<POINT_PLY>(m.pPoints, m.pPoints + m.nPoints);
}

// Compares whole point records byte by byte, normals included, so even a change of sign on a zero
// counts as a difference. The counts are compared first, which keeps memcmp from reading past the
// shorter array.
bool SamePoints(const CMesh& a, const CMesh& b)
{
    return a.nPoints == b.nPoints &&
           std::memcmp(a.pPoints, b.pPoints, sizeof(POINT_PLY) * static_cast<std::size_t>(a.nPoints)) == 0;
}

bool SamePoints(const CMesh& a, const std::vector<POINT_PLY>& b)
{
    return a.nPoints == static_cast<int>(b.size()) &&
           std::memcmp(a.pPoints, b.data(), sizeof(POINT_PLY) * b.size()) == 0;
}

// Takes both streams by value, so comparing them advances copies and leaves the meshes' streams
// where they were. Gaussians are drawn as well as words because they come in pairs: two streams
// with equal words could still differ in a second value waiting to be handed out.
bool SameStream(CNoiseStream a, CNoiseStream b)
{
    for (int i = 0; i < 8; ++i)
        if (a.NextU64() != b.NextU64() || Bits(a.Gaussian()) != Bits(b.Gaussian())) return false;
    return true;
}

// Puts the positions and normals back without touching the stream, which
// assignment would replace.
void RestorePoints(CMesh& m, const CMesh& from)
{
    // m must already hold as many points as from. The count is not checked here.
    std::memcpy(m.pPoints, from.pPoints, sizeof(POINT_PLY) * static_cast<std::size_t>(from.nPoints));
}

// Looks at positions only. A point that stayed put can still get a new normal when a neighbour
// moves, and must not count as moved.
bool MovedAt(const CMesh& m, const std::vector<POINT_PLY>& before, int i)
{
    return m.pPoints[i].x != before[i].x || m.pPoints[i].y != before[i].y || m.pPoints[i].z != before[i].z;
}

int Moved(const CMesh& m, const std::vector<POINT_PLY>& before)
{
    int n = 0;
    for (int i = 0; i < m.nPoints; ++i) n += MovedAt(m, before, i);
    return n;
}

// Leaves reseed and seed at the defaults of GaussNoise; tests that need a given seed set both
// afterwards.
GaussNoise Params(float sigma, NoiseDirection direction = NoiseDirection::Normal, float fraction = 1.0f)
{
    GaussNoise p;
    p.sigma = sigma;
    p.direction = direction;
    p.fraction = fraction;
    return p;
}

} // namespace

TEST(NoiseStream, FollowsThePublishedGenerators)
{
    // xoshiro256** from the state {1, 2, 3, 4}: the values its reference code
    // prints, as other ports quote them.
    const uint64_t start[4] = {1, 2, 3, 4};
    const uint64_t published[] = {11520u,
                                  0u,
                                  1509978240u,
                                  1215971899390074240u,
                                  1216172134540287360u,
                                  607988272756665600u,
                                  16172922978634559625u,
                                  8476171486693032832u,
                                  10595114339597558777u,
                                  2904607092377533576u};
    CNoiseStream stream;
    stream.SetState(start);
    for (uint64_t v : published) EXPECT_EQ(stream.NextU64(), v);

    // splitmix64 from 1234567, the first outputs of its reference code: the
    // seeding must put exactly these in the state.
    const uint64_t splitmix[4] = {6457827717110365317u, 3203168211198807973u, 9817491932198370423u,
                                  4593380528125082431u};
    CNoiseStream seeded(1234567);
    CNoiseStream fromWords;
    fromWords.SetState(splitmix);
    // The state is not read directly: equal output over 100 words shows that the seeding stored
    // the four splitmix64 words in this order.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seeded.NextU64(), fromWords.NextU64()) << i;

    // Long runs against the transcription, from seeds of every kind.
    for (uint64_t seed : {uint64_t(0), uint64_t(1), CNoiseStream::kDefaultSeed, ~uint64_t(0)}) {
        CNoiseStream s(seed);
        RefXoshiro256StarStar ref = RefSeeded(seed);
        // Stops at the first difference, since one wrong state makes the words that follow wrong
        // too.
        for (int i = 0; i < 100000; ++i) ASSERT_EQ(s.NextU64(), ref.next()) << seed << " " << i;
    }

    // The all-zero state, which the generator never leaves, is refused.
    const uint64_t zero[4] = {0, 0, 0, 0};
    CNoiseStream z;
    z.SetState(zero);
    // With a zero state the words would all be 0, each uniform pair would map to u = v = -1 with
    // r2 = 2, and the polar method would reject for ever.
    EXPECT_TRUE(SameStream(z, CNoiseStream()));
}

TEST(NoiseStream, DefaultSeedGivesTheseBits)
{
    // The bits every platform must give; each also checked against the plain
    // algorithms (the transcription above, the polar method on std::log).
    const uint64_t words[] = {0x4A529C32C8569D32ull, 0x6F7350A0415DF271ull, 0xA1404107904EDA8Cull,
                              0xFC3FB12ED810E1F5ull};
    const uint64_t gaussians[] = {0xBFFBC096CE9428E5ull,   // -1.7345188207132705
                                  0xBFE11CE9581E3839ull,   // -0.53477923594051113
                                  0x3FF6CD19C12DC977ull,   // 1.4250733896302259
                                  0x3FE2F1C331EC660Eull,   // 0.59201202154798849
                                  0xBFE6E251EB8F2C0Full,   // -0.71512695319813868
                                  0x3FF4C50888F11695ull};  // 1.2981038426673071
    CNoiseStream s;
    RefXoshiro256StarStar ref = RefSeeded(CNoiseStream::kDefaultSeed);
    for (uint64_t w : words) {
        EXPECT_EQ(w, ref.next());
        EXPECT_EQ(s.NextU64(), w);
    }

    CNoiseStream g;
    // The word loop above has already taken four words from ref, so it is seeded again to start
    // level with the fresh stream g.
    ref = RefSeeded(CNoiseStream::kDefaultSeed);
    // The shift keeps 53 bits, which a double holds exactly, and the divisor is 2^53, so the
    // result lies in [0, 1). The capture is by reference so that each draw advances ref.
    auto refUniform = [&ref] { return static_cast<double>(ref.next() >> 11) / 9007199254740992.0; };
    for (std::size_t i = 0; i < sizeof gaussians / sizeof gaussians[0]; i += 2) {
        double u, v, r2;
        // Keeps points inside the unit circle and drops the centre, where the logarithm and the
        // division break down. A rejected pair still uses up two words, so the stream must reject
        // exactly the same pairs to stay in step.
        do {
            u = 2.0 * refUniform() - 1.0;
            v = 2.0 * refUniform() - 1.0;
            r2 = u * u + v * v;
        } while (r2 >= 1.0 || r2 == 0.0);
        // The squares of the two results sum to -2 ln(r2). The first expected pair, -1.7345 and
        // -0.5348, has squares summing to about 3.295, so it comes from an r2 near 0.193.
        const double f = std::sqrt(-2.0 * std::log(r2) / r2);
        double expected[2] = {u * f, v * f};
        for (int k = 0; k < 2; ++k) {
            const double got = g.Gaussian();
            EXPECT_EQ(Bits(got), gaussians[i + k]) << i + k;
            // The stored bits must match exactly, but this value goes through std::log, whose last
            // digits may vary between libraries, hence a few ulps of room.
            EXPECT_NEAR(got, expected[k], 4 * Ulp(expected[k])) << i + k;
        }
    }
}

TEST(NoiseStream, UniformIsTheTop53Bits)
{
    CNoiseStream s(99);
    RefXoshiro256StarStar ref = RefSeeded(99);
    for (int i = 0; i < 100000; ++i) {
        const double u = s.Uniform();
        // Scaling by a power of two is exact here, so plain equality is right. The largest
        // possible value is 1 - 2^-53, still below 1.
        ASSERT_EQ(u, std::ldexp(static_cast<double>(ref.next() >> 11), -53));
        ASSERT_TRUE(u >= 0.0 && u < 1.0);
    }
}

TEST(NoiseStream, PortableLogIsWithinOneUlpOfStdLog)
{
    std::mt19937_64 random(7);
    std::vector<double> xs = {1.0, 2.0, 0.5, 0.1, 10.0, 1e-300, 1e300, std::sqrt(2.0), std::sqrt(0.5),
                              std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0),
                              std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::denorm_min(), 4.9406564584124654e-320};
    for (int i = 0; i < 300000; ++i) {
        // Every exponent, subnormals included.
        uint64_t b = random() & 0x7FFFFFFFFFFFFFFFull;
        double x;
        std::memcpy(&x, &b, sizeof x);
        // Random bits with the sign cleared can also form zero, infinity or NaN; those are left
        // out here, and the special values are checked separately at the end.
        if (x > 0.0 && std::isfinite(x)) xs.push_back(x);
        // The polar method's range, and close to 1 where log is small.
        xs.push_back(std::ldexp(static_cast<double>(random() >> 11), -53));
        // The second random draw shrinks d by up to 2^-44, so the samples crowd towards 1 from
        // both sides. As d stays below 1, 1.0 - d remains positive.
        const double d = std::ldexp(static_cast<double>(random() >> 11), -53 - static_cast<int>(random() % 45));
        xs.push_back(1.0 + d);
        xs.push_back(1.0 - d);
    }
    double worst = 0.0;
    for (double x : xs) {
        // The uniform samples can be exactly 0, which has no finite logarithm.
        if (!(x > 0.0)) continue;
        const double ref = std::log(x);
        const double got = PortableLog(x);
        // An error in ulps means nothing around zero, so where std::log gives 0, as for x = 1, the
        // result must be exactly 0.
        if (ref == 0.0) {
            EXPECT_EQ(got, 0.0) << x;
            continue;
        }
        worst = std::max(worst, std::fabs(got - ref) / Ulp(ref));
    }
    EXPECT_LE(worst, 1.0);

    EXPECT_EQ(PortableLog(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(PortableLog(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(PortableLog(-1.0)));
    EXPECT_TRUE(std::isnan(PortableLog(std::numeric_limits<double>::quiet_NaN())));
}

TEST(NoiseStream, GaussianHasStandardNormalStatistics)
{
    CNoiseStream s;
    const int n = 100000;
    double sum = 0.0, squares = 0.0, cubes = 0.0;
    int beyond2 = 0, beyond1 = 0;
    for (int i = 0; i < n; ++i) {
        const double g = s.Gaussian();
        sum += g;
        squares += g * g;
        cubes += g * g * g;
        beyond1 += std::fabs(g) > 1.0;
        beyond2 += std::fabs(g) > 2.0;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(squares / n - mean * mean);
    // The mean of n standard normal values has a standard deviation of 1 / sqrt(n), so this allows
    // four of them, about 0.0126.
    EXPECT_NEAR(mean, 0.0, 4.0 / std::sqrt(double(n)));
    EXPECT_NEAR(sd, 1.0, 0.03);
    EXPECT_NEAR(cubes / n, 0.0, 0.05);  // symmetric
    // P(|g| > 1) = 31.73 %, P(|g| > 2) = 4.55 %, each to about 4 binomial
    // standard deviations.
    EXPECT_NEAR(double(beyond1) / n, 0.3173, 0.006);
    EXPECT_NEAR(double(beyond2) / n, 0.0455, 0.0027);
}

TEST(GaussNoise, AlongTheNormalsWithTheAskedSigma)
{
    CMesh m;
    Torus100k(m);
    const std::vector<POINT_PLY> before = PointsOf(m);
    const float sigma = 0.004f;  // about a third of the torus's mean edge length
    const GaussNoiseReport r = AddGaussNoise(&m, Params(sigma));

    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.chosen, m.nPoints);
    EXPECT_EQ(r.moved, m.nPoints);
    // The float is widened before comparing, because 0.004f and the double 0.004 are different
    // values.
    EXPECT_EQ(r.sigma, double(sigma));
    double along2 = 0.0, worstAcross = 0.0;
    for (int i = 0; i < m.nPoints; ++i) {
        const Vector n(before[i].nx, before[i].ny, before[i].nz);
        const Vector d(m.pPoints[i].x - before[i].x, m.pPoints[i].y - before[i].y, m.pPoints[i].z - before[i].z);
        const float along = d % n;
        along2 += double(along) * along;
        // Splits the displacement: along is its signed length on the old unit normal, and across
        // is what remains, which should be nothing but rounding.
        const Vector across = d - n * along;
        worstAcross = std::max(worstAcross, double(across.length()));
    }
    // Parallel up to the rounding of coordinates near 1 (ulp 1.2e-7).
    EXPECT_LT(worstAcross, 5e-7);
    const double measured = std::sqrt(along2 / m.nPoints);
    EXPECT_NEAR(measured / sigma, 1.0, 0.03);
    EXPECT_NEAR(r.rms / sigma, 1.0, 0.03);
    EXPECT_NEAR(r.rms, measured, 1e-4 * sigma);  // the report is what was applied
    // The moves go both ways along the normal, so their mean stays near 0; the bound is four
    // standard errors, about 5e-5 for this sigma.
    EXPECT_NEAR(r.mean, 0.0, 4.0 * sigma / std::sqrt(double(m.nPoints)));

    // The normals are those of the moved points.
    CMesh again;
    Adopt(again, shapes::Torus(400, 250));
    for (int i = 0; i < m.nPoints; ++i) {
        POINT_PLY& p = again.pPoints[i];
        // Copies the whole old record before putting in the moved position, so that fields other
        // than position and normal match when the records are compared byte by byte. The normals
        // are recomputed only after the loop, once all the positions are in place.
        p = before[i];
        p.x = m.pPoints[i].x;
        p.y = m.pPoints[i].y;
        p.z = m.pPoints[i].z;
    }
    again.ComputeNormals();
    EXPECT_TRUE(SamePoints(m, again));
}

TEST(GaussNoise, RandomDirectionsHaveNoPreferredAxis)
{
    CMesh m;
    Torus100k(m);
    const std::vector<POINT_PLY> before = PointsOf(m);
    const float sigma = 0.5f;  // large, so that the direction survives rounding
    const GaussNoiseReport r = AddGaussNoise(&m, Params(sigma, NoiseDirection::Random));

    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.moved, m.nPoints);
    double mean[3] = {0, 0, 0}, squares[3] = {0, 0, 0}, cross = 0.0, cosNormal = 0.0, len2 = 0.0;
    for (int i = 0; i < m.nPoints; ++i) {
        const double d[3] = {double(m.pPoints[i].x) - before[i].x, double(m.pPoints[i].y) - before[i].y,
                             double(m.pPoints[i].z) - before[i].z};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Protects the divisions by len below, which would turn the sums into NaN.
        ASSERT_GT(len, 0.0);
        len2 += len * len;
        for (int k = 0; k < 3; ++k) {
            mean[k] += d[k] / len;
            // The three squared components of a unit vector sum to 1, so without a preferred axis
            // each averages 1/3.
            squares[k] += d[k] * d[k] / (len * len);
        }
        cross += d[0] * d[1] / (len * len);
        // Uses the normals from before the call, since the mesh now holds new ones. Moves along
        // the normals would average 1 here instead of 0.5.
        cosNormal += std::fabs(d[0] * before[i].nx + d[1] * before[i].ny + d[2] * before[i].nz) / len;
    }
    const double n = m.nPoints;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(mean[k] / n, 0.0, 0.01) << k;
        EXPECT_NEAR(squares[k] / n, 1.0 / 3.0, 0.005) << k;
    }
    EXPECT_NEAR(cross / n, 0.0, 0.005);
    // Uniform on the sphere, |cos| to any fixed axis is uniform on [0, 1]:
    // the directions do not follow the normals.
    EXPECT_NEAR(cosNormal / n, 0.5, 0.005);
    // sigma is the spread of the length of the whole move, not of each coordinate. Independent
    // noise of that sigma on three axes would give a ratio of about 1.73.
    EXPECT_NEAR(std::sqrt(len2 / n) / sigma, 1.0, 0.03);
    EXPECT_NEAR(r.rms / sigma, 1.0, 0.03);
}

TEST(GaussNoise, ImpulsiveNoiseMovesExactlyTheRoundedFraction)
{
    CMesh torus;
    Torus100k(torus);
    const int n = torus.nPoints;
    struct Case {
        float fraction;
        int expected;
    };
    // The float 1e-5f lies just below 1e-5, so its product with 100 000 falls just short of 1 and
    // truncation would give 0 where rounding gives 1. 4e-6 of the points is 0.4 of a point, which
    // rounds to 0.
    const Case cases[] = {{0.1f, 10000}, {0.0f, 0}, {1.0f, n}, {0.333f, 33300}, {1e-5f, 1}, {4e-6f, 0}};
    for (const Case& c : cases) {
        CMesh m;
        // Assignment copies the stream as well, and torus itself never draws, so the cases all
        // start from the same stream position.
        m = torus;
        const std::vector<POINT_PLY> before = PointsOf(m);
        const GaussNoiseReport r = AddGaussNoise(&m, Params(0.5f, NoiseDirection::Normal, c.fraction));
        EXPECT_EQ(r.chosen, c.expected) << c.fraction;
        EXPECT_EQ(r.moved, c.expected) << c.fraction;
        // Counts the moved points from the coordinates, independently of the report. This needs
        // the large sigma: a tiny displacement could vanish when rounded to float.
        EXPECT_EQ(Moved(m, before), c.expected) << c.fraction;
    }

    // Spread over the whole mesh, not the first k points; another seed
    // chooses another set.
    CMesh a, b;
    a = torus;
    b = torus;
    GaussNoise p = Params(0.5f, NoiseDirection::Normal, 0.1f);
    AddGaussNoise(&a, p);
    // a and b copied the same stream from torus, so without a new seed b would choose the same
    // points as a.
    p.reseed = true;
    p.seed = 12345;
    AddGaussNoise(&b, p);
    int firstHalf = 0, both = 0;
    const std::vector<POINT_PLY> before = PointsOf(torus);
    for (int i = 0; i < n; ++i) {
        const bool inA = MovedAt(a, before, i);
        const bool inB = MovedAt(b, before, i);
        firstHalf += inA && i < n / 2;
        both += inA && inB;
    }
    EXPECT_NEAR(firstHalf, 5000, 250);
    EXPECT_NEAR(both, 1000, 150);  // independent choices: 10 % of 10 %

    // Halves round away from zero: 0.5 of 9 points is 5.
    CMesh grid;
    Adopt(grid, shapes::Grid(2, 2));
    grid.ComputeNormals();
    const std::vector<POINT_PLY> gridBefore = PointsOf(grid);
    const GaussNoiseReport half = AddGaussNoise(&grid, Params(0.5f, NoiseDirection::Normal, 0.5f));
    // Rounding halves to even would turn 4.5 into 4.
    EXPECT_EQ(half.chosen, 5);
    EXPECT_EQ(Moved(grid, gridBefore), 5);
}

TEST(GaussNoise, PointsWithoutANormalStayAlongNormalsOnly)
{
    // One triangle and an isolated point, whose normal ComputeNormals leaves 0.
    for (NoiseDirection direction : {NoiseDirection::Normal, NoiseDirection::Random}) {
        CMesh m;
        Adopt(m, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(5, 5, 5)}, {{0, 1, 2}});
        m.ComputeNormals();
        ASSERT_EQ(m.pPoints[3].nx, 0.0f);
        const std::vector<POINT_PLY> before = PointsOf(m);
        const GaussNoiseReport r = AddGaussNoise(&m, Params(0.1f, direction));
        const bool random = direction == NoiseDirection::Random;
        // Choosing comes before the normal is looked at: the isolated point counts as chosen in
        // both modes, but along the normals it has no direction to move in and is missing from
        // moved.
        EXPECT_EQ(r.chosen, 4);
        EXPECT_EQ(r.moved, random ? 4 : 3);
        EXPECT_EQ(Moved(m, before), random ? 4 : 3);
        const bool isolatedMoved = m.pPoints[3].x != 5.0f || m.pPoints[3].y != 5.0f || m.pPoints[3].z != 5.0f;
        EXPECT_EQ(isolatedMoved, random);
        // The triangle lies in the plane z = 0, so its normals are parallel to z and a move along
        // them leaves x and y exactly as they were. The loop does not run for random directions.
        for (int i = 0; i < 3 && !random; ++i) {
            EXPECT_EQ(m.pPoints[i].x, before[i].x);
            EXPECT_EQ(m.pPoints[i].y, before[i].y);
        }
    }
}

TEST(GaussNoise, EachMeshDrawsFromItsOwnStream)
{
    CMesh original;
    Torus100k(original);
    // With half the points chosen, the stream decides which points move as well as how far, so a
    // stream out of step shows in both.
    const GaussNoise p = Params(0.01f, NoiseDirection::Random, 0.5f);

    // Two fresh meshes start alike; drawing on one leaves the other's stream.
    CMesh a, b;
    a = original;
    b = original;
    AddGaussNoise(&a, p);
    const std::vector<POINT_PLY> aOnce = PointsOf(a);
    AddGaussNoise(&a, p);
    AddGaussNoise(&a, p);
    AddGaussNoise(&b, p);
    // b's first run must equal a's first, although a has run three times by now.
    EXPECT_TRUE(SamePoints(b, aOnce));
    EXPECT_FALSE(SamePoints(a, b));

    // A copy, constructed or assigned, takes the source's stream where it
    // stands; CMeshAdjacent's copies too. Then each goes its own way.
    CMeshAdjacent adjacent;
    Torus100k(adjacent);
    adjacent.BuildAdjacency();
    AddGaussNoise(&adjacent, p);
    CMesh constructed(b);
    CMesh assigned;
    // A mesh without points is valid input with nothing to choose; the assignment from b below
    // then replaces its stream.
    const GaussNoiseReport none = AddGaussNoise(&assigned, p);
    EXPECT_TRUE(none.valid);
    EXPECT_EQ(none.chosen, 0);
    assigned = b;
    CMeshAdjacent adjacentConstructed(adjacent);
    CMeshAdjacent adjacentAssigned;
    adjacentAssigned = adjacent;
    EXPECT_TRUE(SameStream(constructed.NoiseStream(), b.NoiseStream()));
    EXPECT_TRUE(SameStream(assigned.NoiseStream(), b.NoiseStream()));
    EXPECT_TRUE(SameStream(adjacentConstructed.NoiseStream(), adjacent.NoiseStream()));
    EXPECT_TRUE(SameStream(adjacentAssigned.NoiseStream(), adjacent.NoiseStream()));
    // Without this, copies that wrongly started a fresh stream could pass the checks above, if the
    // source had not moved on from its own start.
    EXPECT_FALSE(SameStream(adjacent.NoiseStream(), CNoiseStream()));

    AddGaussNoise(&constructed, p);
    AddGaussNoise(&assigned, p);
    // constructed runs twice, assigned and b once each, so b must match assigned and differ from
    // constructed.
    AddGaussNoise(&constructed, p);
    AddGaussNoise(&b, p);
    EXPECT_TRUE(SamePoints(b, assigned));
    EXPECT_FALSE(SamePoints(b, constructed));
    AddGaussNoise(&adjacentConstructed, p);
    AddGaussNoise(&adjacent, p);
    EXPECT_TRUE(SamePoints(adjacent, adjacentConstructed));

    // Release keeps the stream; a source without arrays, or the mesh itself,
    // leaves it; an array-less source gives a copy a fresh stream.
    const CNoiseStream kept = b.NoiseStream();
    b.Release();
    EXPECT_TRUE(SameStream(b.NoiseStream(), kept));
    const CNoiseStream before = constructed.NoiseStream();
    const CMesh empty;
    constructed = empty;
    const CMesh& itself = constructed;
    constructed = itself;
    EXPECT_TRUE(SameStream(constructed.NoiseStream(), before));
    // b has lost its arrays but still holds an advanced stream, which tells the two rules apart:
    // the copy starts afresh while b keeps its place.
    const CMesh copyOfEmpty(b);
    EXPECT_TRUE(SameStream(copyOfEmpty.NoiseStream(), CNoiseStream()));
    EXPECT_FALSE(SameStream(b.NoiseStream(), CNoiseStream()));
}

TEST(GaussNoise, ReseedReproducesAndContinuingDoesNot)
{
    CMesh original;
    Torus100k(original);
    for (NoiseDirection direction : {NoiseDirection::Normal, NoiseDirection::Random}) {
        GaussNoise p = Params(0.01f, direction, 0.7f);
        p.reseed = true;
        p.seed = 42;
        CMesh fresh;
        fresh = original;
        AddGaussNoise(&fresh, p);

        // A mesh whose stream has drawn before, back on the original points.
        CMesh m;
        m = original;
        AddGaussNoise(&m, Params(0.02f));
        // Only the points go back; the stream stays advanced by the call above, so the match with
        // fresh has to come from the reseeding.
        RestorePoints(m, original);
        AddGaussNoise(&m, p);
        EXPECT_TRUE(SamePoints(m, fresh));

        // Going on from 42 without reseeding, or another seed, moves otherwise.
        RestorePoints(m, original);
        // Works on a copy, so p still has reseed set when its seed is changed to 43 below.
        GaussNoise goOn = p;
        goOn.reseed = false;
        AddGaussNoise(&m, goOn);
        EXPECT_FALSE(SamePoints(m, fresh));
        RestorePoints(m, original);
        p.seed = 43;
        AddGaussNoise(&m, p);
        EXPECT_FALSE(SamePoints(m, fresh));
    }
}

TEST(GaussNoise, ValuesOutsideThePreconditionsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sigma, fraction;
        bool valid;
    };
    // Both ends of the fraction range and a sigma of 0 are allowed, as is any finite positive
    // sigma, tried here up to 1e30. 1.0001 lies just outside the range.
    const Case cases[] = {{0.01f, 1.0f, true},  {0.0f, 0.0f, true},      {1e30f, 1.0f, true},
                          {nan, 1.0f, false},   {inf, 1.0f, false},      {-inf, 1.0f, false},
                          {-0.01f, 1.0f, false}, {0.01f, -0.1f, false},  {0.01f, 1.0001f, false},
                          {0.01f, nan, false},  {0.01f, inf, false}};
    for (const Case& c : cases) {
        CMesh m;
        Adopt(m, shapes::Grid(3, 3));
        m.ComputeNormals();
        const std::vector<POINT_PLY> before = PointsOf(m);
        const CNoiseStream stream = m.NoiseStream();
        const GaussNoise p = Params(c.sigma, NoiseDirection::Normal, c.fraction);
        EXPECT_EQ(GaussNoiseValid(p), c.valid) << c.sigma << " " << c.fraction;
        const GaussNoiseReport r = AddGaussNoise(&m, p);
        EXPECT_EQ(r.valid, c.valid);
        if (!c.valid) {
            EXPECT_TRUE(SamePoints(m, before)) << c.sigma << " " << c.fraction;
            // A refused call must not draw either, or later noise on the same mesh would depend on
            // an earlier mistake. stream is a copy taken before the call.
            EXPECT_TRUE(SameStream(m.NoiseStream(), stream));
            EXPECT_EQ(r.chosen, 0);
        }
    }
}
