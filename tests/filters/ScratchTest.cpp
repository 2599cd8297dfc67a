#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/Scratch.h"

// A pass's large blocks come back to the next pass that fits them, on a
// cache line; smaller requests and much larger ones get blocks of their own.
TEST(Scratch, LargeBlocksAreKeptForTheNextPassThatFitsThem)
{
    FreeKeptBlocks();
    const std::size_t mib = std::size_t(1) << 20;
    std::size_t capacity = 0;
    void* first = TakeBlock(3 * mib, &capacity);
    EXPECT_EQ(capacity, 3 * mib);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    std::memset(first, 7, capacity);
    GiveBackBlock(first, capacity);

    std::size_t again = 0;
    void* second = TakeBlock(2 * mib, &again);  // fits: no more than twice the size asked
    EXPECT_EQ(second, first);
    EXPECT_EQ(again, 3 * mib);

    std::size_t other = 0;
    void* third = TakeBlock(2 * mib, &other);  // the kept one is taken
    EXPECT_NE(third, second);
    GiveBackBlock(third, other);
    GiveBackBlock(second, again);

    std::size_t small = 0;
    void* smallBlock = TakeBlock(mib, &small);  // 3 MiB is more than twice 1 MiB; 2 MiB fits
    EXPECT_EQ(smallBlock, third);
    GiveBackBlock(smallBlock, small);

    std::size_t tiny = 0;
    void* tinyBlock = TakeBlock(100, &tiny);
    EXPECT_EQ(tiny, 100u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tinyBlock) % 64, 0u);
    GiveBackBlock(tinyBlock, tiny);
    FreeKeptBlocks();
}

TEST(Scratch, AtMostTheLastKeptBlocksStay)
{
    FreeKeptBlocks();
    const std::size_t mib = std::size_t(1) << 20;
    std::vector<void*> blocks;
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < kKeptBlocks + 3; ++i) {
        sizes.push_back(0);
        blocks.push_back(TakeBlock(mib + 4096 * i, &sizes.back()));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) GiveBackBlock(blocks[i], sizes[i]);
    // The three given back first are gone; a request only they fitted gets a
    // fresh block.
    std::size_t got = 0;
    void* fresh = TakeBlock(mib, &got);
    EXPECT_EQ(got, mib + 4096 * 3) << "the smallest block still kept";
    GiveBackBlock(fresh, got);
    FreeKeptBlocks();
}
