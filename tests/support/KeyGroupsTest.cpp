#include "support/KeyGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using Record = std::pair<uint32_t, uint32_t>;  // key, value

// Groups the records and returns what consume saw, key by key, as a flat
// (key, value) run; also checks that every key is visited once, in order.
std::vector<Record> Grouped(uint32_t nKeys, const std::vector<Record>& records, std::size_t roundBytes,
                            KeyScratch* scratch)
{
    std::vector<Record> seen;
    uint64_t nextKey = 0;
    GroupByKey<uint32_t>(
        nKeys,
        [&](auto sink) {
            for (const Record& r : records) sink(r.first, r.second);
        },
        [&](uint32_t key, const uint32_t* values, uint32_t count) {
            EXPECT_EQ(key, nextKey);
            nextKey = uint64_t(key) + 1;
            for (uint32_t k = 0; k < count; ++k) seen.emplace_back(key, values[k]);
        },
        "(test)", scratch, roundBytes);
    EXPECT_EQ(nextKey, nKeys);
    return seen;
}

} // namespace

// Against a stable sort by key: equal keys keep emission order. Round sizes
// from one bucket a round to all in one, key counts across the bucket
// widths, and one key holding more records than a round.
TEST(KeyGroups, StableByKeyInEveryRoundSize)
{
    std::mt19937 rng(3);
    const uint32_t keyCounts[] = {0, 1, 63, 64, 65, 5000, 300000};
    const std::size_t rounds[] = {1, 64, 6 * 1000, std::size_t(32) << 20};
    for (uint32_t nKeys : keyCounts) {
        std::vector<Record> records;
        if (nKeys > 0) {
            std::uniform_int_distribution<uint32_t> key(0, nKeys - 1);
            for (uint32_t i = 0; i < 20000; ++i) records.emplace_back(key(rng), i);
            for (uint32_t i = 0; i < 3000; ++i) records.emplace_back(nKeys / 2, 20000 + i);
        }
        std::vector<Record> expected = records;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Record& a, const Record& b) { return a.first < b.first; });
        // One scratch for every grouping of a size, as one build shares it.
        KeyScratch scratch;
        for (std::size_t bytes : rounds)
            ASSERT_EQ(Grouped(nKeys, records, bytes, &scratch), expected) << nKeys << " keys, rounds of " << bytes << " bytes";
    }
}
