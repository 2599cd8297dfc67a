#include "filters/MedianSelect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/mesh/MeshFixtures.h"

namespace {

// Two different keys with one arccosine: near 0, acosf's result is coarser
// than its argument.
const float kTinyA = 1e-9f, kTinyB = 2e-9f;

std::size_t Fast(std::vector<float> keys, std::size_t doubled, bool eightLanes)
{
    const fixtures::EightLanesFor lanes(eightLanes);
    const std::size_t n = keys.size();
    keys.resize(n + 8, 0.25f);  // the room the fast version may write
    MedianScratch scratch;
    return MedianSelect(keys.data(), n, doubled, &scratch);
}

std::string Lanes(bool eight)
{
    return eight ? " (eight lanes)" : " (four lanes)";
}

} // namespace

TEST(MedianSelect, TheStableSortRuleByHand)
{
    const float nanKey = kNaNKey;
    const struct {
        const char* what;
        std::vector<float> keys;
        std::size_t doubled;
        std::size_t pick;
    } cases[] = {
        {"one candidate", {0.3f}, 0, 0},
        {"one candidate counted twice", {0.3f}, 1, 0},
        {"three angles, the middle one", {0.9f, 0.7f, 0.8f}, 0, 2},
        {"four angles, the upper middle", {0.9f, 0.6f, 0.8f, 0.7f}, 0, 3},
        {"all equal: position N / 2 in list order", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 2},
        {"a tie around the middle keeps list order", {0.5f, 0.9f, 0.5f, 0.5f, 0.1f}, 0, 2},
        {"doubled entries stand twice in a row", {0.5f, 0.5f, 0.5f}, 1, 1},
        {"two doubled", {0.5f, 0.5f, 0.5f}, 2, 1},
        {"all doubled", {0.5f, 0.5f, 0.5f}, 3, 1},
        {"a doubled tie wins over the list's rest", {0.5f, 0.5f, 0.5f, 0.5f}, 2, 1},
        {"NaN after every number, NaNs tie", {nanKey, 0.5f, nanKey}, 0, 0},
        {"NaN after -1", {-1.0f, nanKey, -1.0f}, 0, 2},
        {"-0 and +0 tie", {-0.0f, 0.0f, -0.0f}, 0, 1},
        {"different keys, one angle: list order", {kTinyA, kTinyB, 0.9f}, 0, 0},
        {"one angle, the other way round", {kTinyB, kTinyA, 0.9f}, 0, 0},
    };
    ASSERT_EQ(std::acos(kTinyA), std::acos(kTinyB));
    for (const auto& c : cases) {
        EXPECT_EQ(MedianSelectPlain(c.keys.data(), c.keys.size(), c.doubled), c.pick) << c.what;
        for (bool eight : fixtures::EightLaneChoices()) EXPECT_EQ(Fast(c.keys, c.doubled, eight), c.pick) << c.what << Lanes(eight);
    }
}

TEST(MedianSelect, KeysClampAndNaNTakesItsKey)
{
    EXPECT_EQ(MedianKey(1.0000001f), 1.0f);
    EXPECT_EQ(MedianKey(-1.0000001f), -1.0f);
    EXPECT_EQ(MedianKey(0.25f), 0.25f);
    EXPECT_EQ(MedianKey(std::numeric_limits<float>::quiet_NaN()), kNaNKey);
    EXPECT_LT(kNaNKey, -1.0f);
}

// Every size on both sides of each path's limit (groups of four and of
// eight lanes too), with key sets full of exact ties, NaNs, signed zeros and
// different keys of one angle, plain and with doubled leaders: the fast pick
// equals the plain one, in four lanes and in eight.
TEST(MedianSelect, EveryPathPicksLikeThePlainRule)
{
    std::mt19937 rng(17);
    // Each source draws one key.
    const struct {
        const char* what;
        float (*draw)(std::mt19937&);
    } sources[] = {
        {"distinct", [](std::mt19937& r) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(r); }},
        {"three values", [](std::mt19937& r) { return 0.25f * float(r() % 3); }},
        {"two values", [](std::mt19937& r) { return r() % 2 ? 1.0f : 0.99999994f; }},
        {"signed zeros and NaN",
         [](std::mt19937& r) {
             const float pool[] = {-0.0f, 0.0f, kNaNKey, -1.0f, 1.0f};
             return pool[r() % 5];
         }},
        {"one angle, many keys", [](std::mt19937& r) { return float(int(r() % 9) - 4) * 1e-9f; }},
        {"near ties", [](std::mt19937& r) { return 0.3f + float(r() % 4) * 3e-8f; }},
    };
    const std::size_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15,
                                 16, 17, 23, 24, 25, 28, 29,
                                 kMedianLanesMax, kMedianLanesMax + 1, kMedianLanesMax + 2, 31, 32, 33,
                                 kMedianCountingMax - 1, kMedianCountingMax, kMedianCountingMax + 1, 80, 200};
    for (const auto& source : sources)
        for (std::size_t n : sizes)
            for (int round = 0; round < 12; ++round) {
                std::vector<float> keys(n);
                for (float& k : keys) k = source.draw(rng);
                const std::size_t doubledChoices[] = {0, 1, std::min<std::size_t>(n, 3), std::min<std::size_t>(n, 4),
                                                      std::min<std::size_t>(n, 5), n};
                for (std::size_t doubled : doubledChoices) {
                    const std::string what = std::string(source.what) + " n " + std::to_string(n) + " doubled " +
                                             std::to_string(doubled) + " round " + std::to_string(round);
                    const std::size_t plain = MedianSelectPlain(keys.data(), n, doubled);
                    for (bool eight : fixtures::EightLaneChoices()) ASSERT_EQ(Fast(keys, doubled, eight), plain) << what << Lanes(eight);
                }
            }
}

// The fast selection orders by key instead of angle, which is valid only where
// acosf never increases with its argument, and asks acosf only for keys that
// MedianKeysMayTie names: checked over every float in [-1, 1], runs of keys
// with one angle included (every pair of a short run, the ends of a long one:
// long runs lie around 0, where the test only weighs the distance). An
// instrumented build runs the same libm, so it checks every 61st float only.
TEST(MedianSelect, ArccosineNeverIncreasesAndEveryTieIsScreened)
{
#ifdef TORVANE_SANITIZED
    const uint32_t stride = 61;
#else
    const uint32_t stride = 1;
#endif
    // Floats from -1 up to 1 in order: the negative bit patterns falling from
    // -1 to -0, then the positive ones rising from +0 to 1.
    auto at = [](uint64_t step) {
        const uint32_t bits = step <= 0x3F800000u ? 0xBF800000u - static_cast<uint32_t>(step)
                                                  : static_cast<uint32_t>(step - 0x3F800001u);
        float x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    };
    const uint64_t steps = 2ull * 0x3F800000u + 2;
    uint64_t increases = 0, unscreened = 0;
    std::vector<float> run;  // the keys of the current angle, while few
    float first = at(0), last = first;
    std::size_t runLength = 1;
    run.push_back(first);
    auto endRun = [&] {
        if (runLength <= 64) {
            for (std::size_t i = 0; i < run.size(); ++i)
                for (std::size_t j = i + 1; j < run.size(); ++j)
                    unscreened += (run[i] != run[j]) && !MedianKeysMayTie(run[i], run[j]);
        } else {
            unscreened += !MedianKeysMayTie(first, last);
        }
    };
    float previous = std::acos(first);
    for (uint64_t step = stride; step < steps; step += stride) {
        const float key = at(step);
        const float a = std::acos(key);
        increases += a > previous;
        if (a == previous) {
            ++runLength;
            if (run.size() < 65) run.push_back(key);
        } else {
            endRun();
            run.assign(1, key);
            first = key;
            runLength = 1;
        }
        last = key;
        previous = a;
    }
    endRun();
    EXPECT_EQ(increases, 0u);
    EXPECT_EQ(unscreened, 0u);
    EXPECT_EQ(at(steps - 1), 1.0f);
    EXPECT_EQ(std::acos(at(steps - 1)), 0.0f);
    EXPECT_FALSE(MedianKeysMayTie(1.0f, 0.99999994f));
    EXPECT_FALSE(MedianKeysMayTie(-1.0f, kNaNKey));
    EXPECT_TRUE(MedianKeysMayTie(kTinyA, kTinyB));
}

// The fast path screens keys by their distance to the pick's key before the
// exact test, so the window must hold every key MedianKeysMayTie accepts.
// Acceptance falls off with the distance, so a window too narrow shows just
// past its edge: the floats stepped from there outwards on both sides, and
// a few far beyond, must all be refused, for keys spread over [-1, 1] and
// those next to -1, 0 and 1.
TEST(MedianSelect, TieWindowHoldsEveryKeyThatMayTie)
{
    std::vector<float> keys = {kNaNKey, -1.0f, -0.0f, 0.0f, 1.0f, kTinyA, -kTinyA, 4e-6f, -4e-6f, 4.5e-6f, 0.5f, -0.5f};
    for (float below = 1.0f, above = -1.0f, zero = 0.0f; keys.size() < 200;) {
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, 0.0f);
        zero = std::nextafter(zero, 1.0f);
        keys.insert(keys.end(), {below, above, zero, -zero});
    }
    for (int i = 0; i <= 8192; ++i) keys.push_back(-1.0f + float(i) / 4096.0f);
    uint64_t outside = 0;
    for (float k : keys) {
        const float window = MedianTieWindow(k);
        ASSERT_GE(window, 0.0f) << k;
        for (float toward : {2.0f, -2.0f}) {
            // The first float whose distance to k passes the window.
            float a = toward > 0 ? k + window : k - window;
            while (std::fabs(a - k) > window) a = std::nextafter(a, -toward);
            while (std::fabs(a - k) <= window) a = std::nextafter(a, toward);
            for (int step = 0; step < 4096; ++step, a = std::nextafter(a, toward))
                outside += MedianKeysMayTie(a, k);
            for (float far = std::max(2.0f * window, 1e-9f); far < 1.0f; far *= 2.0f) outside += MedianKeysMayTie(k + (toward > 0 ? far : -far), k);
        }
    }
    EXPECT_EQ(outside, 0u);
}
