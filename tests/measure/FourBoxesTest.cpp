#include "measure/FourBoxes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// The SSE2 path gives the plain loop's bits, distances and mask, for boxes
// around, beside and far from the point, flat ones, empty places and a
// point on a face; the plain path is what builds without SSE2 take.
TEST(FourBoxes, PathsGiveTheSameBits)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const float inf = std::numeric_limits<float>::infinity();
    int inside = 0, outside = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        FourBoxes b;
        for (std::size_t c = 0; c < kFourBoxes; ++c)
            for (int a = 0; a < 3; ++a) {
                float lo = u(random), hi = u(random);
                if (lo > hi) std::swap(lo, hi);
                if (static_cast<std::size_t>(trial % 7) == c) hi = lo;  // flat
                b.lo[a][c] = lo;
                b.hi[a][c] = hi;
            }
        if (trial % 5 == 0)
            for (int a = 0; a < 3; ++a) {
                b.lo[a][3] = inf;
                b.hi[a][3] = -inf;
            }
        Vec3d p{u(random), u(random), u(random)};
        if (trial % 11 == 0) p.x = b.lo[0][1];
        const double reach2 = trial % 3 == 0 ? std::numeric_limits<double>::max() : 2.0 * u(random) * u(random);
        double plain[4], fast[4];
        const unsigned mPlain = FourBoxDistancesPlain(b, p, reach2, plain);
#if defined(TORVANE_MEASURE_SSE2)
        const unsigned mFast = FourBoxDistancesSse2(b, p, reach2, fast);
#else
        const unsigned mFast = FourBoxDistances(b, p, reach2, fast);
#endif
        ASSERT_EQ(mPlain, mFast) << trial;
        ASSERT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << trial;
        for (std::size_t c = 0; c < kFourBoxes; ++c) {
            // Against the distance by its definition: the clamped point.
            const double q[3] = {p.x, p.y, p.z};
            double want = 0.0;
            for (int a = 0; a < 3; ++a) {
                const double nearest = std::min<double>(std::max<double>(q[a], b.lo[a][c]), b.hi[a][c]);
                want += (q[a] - nearest) * (q[a] - nearest);
            }
            if (b.lo[0][c] == inf) {
                EXPECT_EQ(plain[c], std::numeric_limits<double>::infinity());
                EXPECT_FALSE(mPlain & (1u << c));
                continue;
            }
            EXPECT_NEAR(plain[c], want, 1e-15 * (1 + want)) << trial;
            EXPECT_EQ(((mPlain >> c) & 1u) != 0, plain[c] <= reach2);
            (plain[c] == 0.0 ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 1000);
}

// The float steps' bounds: the same bits on both paths, never above the
// distance by its definition (the clamped point, in double) and within 2^-19
// of it, at scales where the squares are normal floats, near the top of the
// range the steps allow and below float's normal range; the empty box
// infinitely far and left out.
TEST(FourBoxes, FloatBoundsStayBelowTheDistance)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float scale : {1.0f, 0x1p57f, 0x1p-70f}) {
        int inside = 0, outside = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            FourBoxes b;
            for (std::size_t c = 0; c < kFourBoxes; ++c)
                for (int a = 0; a < 3; ++a) {
                    float lo = scale * u(random), hi = scale * u(random);
                    if (lo > hi) std::swap(lo, hi);
                    if (static_cast<std::size_t>(trial % 7) == c) hi = lo;
                    b.lo[a][c] = lo;
                    b.hi[a][c] = hi;
                }
            if (trial % 5 == 0)
                for (int a = 0; a < 3; ++a) {
                    b.lo[a][2] = inf;
                    b.hi[a][2] = -inf;
                }
            float q[3] = {scale * u(random), scale * u(random), scale * u(random)};
            if (trial % 11 == 0) q[1] = b.hi[1][0];
            const double reach2 = trial % 3 == 0 ? std::numeric_limits<double>::max()
                                                 : 2.0 * double(scale) * scale * u(random) * u(random);
            double plain[4], fast[4];
            const unsigned mPlain = FourBoxLowerBoundsPlain(b, q, reach2, plain);
#if defined(TORVANE_MEASURE_SSE2)
            const unsigned mFast = FourBoxLowerBoundsSse2(b, q, reach2, fast);
#else
            const unsigned mFast = FourBoxLowerBounds(b, q, reach2, fast);
#endif
            ASSERT_EQ(mPlain, mFast) << trial;
            ASSERT_EQ(std::memcmp(plain, fast, sizeof plain), 0) << trial;
            for (std::size_t c = 0; c < kFourBoxes; ++c) {
                if (b.lo[0][c] == inf) {
                    EXPECT_EQ(plain[c], std::numeric_limits<double>::infinity());
                    EXPECT_FALSE(mPlain & (1u << c));
                    continue;
                }
                double want = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double nearest = std::min<double>(std::max<double>(q[a], b.lo[a][c]), b.hi[a][c]);
                    want += (q[a] - nearest) * (q[a] - nearest);
                }
                ASSERT_LE(plain[c], want) << "scale " << scale << " trial " << trial;
                ASSERT_GE(plain[c], want * (1.0 - 0x1p-19) - 0x1p-139) << "scale " << scale << " trial " << trial;
                EXPECT_EQ(((mPlain >> c) & 1u) != 0, plain[c] <= reach2);
                (want == 0.0 ? inside : outside) += 1;
            }
        }
        EXPECT_GT(inside, 100) << scale;
        EXPECT_GT(outside, 1000) << scale;
    }
}

} // namespace
