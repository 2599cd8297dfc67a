#include "support/CheckedAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/Error.h"

// The sanitizers' builds keep scratch in the standard allocator.
#if defined(__SANITIZE_ADDRESS__)
#define SCRATCH_TEST_MAPPED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRATCH_TEST_MAPPED 0
#endif
#endif
#if !defined(SCRATCH_TEST_MAPPED) && defined(__linux__)
#define SCRATCH_TEST_MAPPED 1
#endif

namespace {

// Whether every byte of [p, p + n) is b.
bool AllBytes(const void* p, std::size_t n, unsigned char b)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] != b) return false;
    return true;
}

// A byte pattern that tells every offset's byte from its neighbours'.
void Fill(void* p, std::size_t n)
{
    unsigned char* c = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) c[i] = static_cast<unsigned char>(i * 7 + i / 251);
}
bool Filled(const void* p, std::size_t n)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] != static_cast<unsigned char>(i * 7 + i / 251)) return false;
    return true;
}

} // namespace

// Blocks small enough for the standard allocator and large enough to be
// mapped, grown within their kind and across from one to the other: zeroed
// when had, their content kept when grown, a smaller size keeping the block.
TEST(Scratch, ZeroedBlocksKeepTheirContentWhenGrown)
{
    const struct {
        std::size_t first, grown;
    } cases[] = {
        {1, 100},                     // small to small
        {1000, std::size_t(3) << 20},  // small to mapped
        {std::size_t(1) << 20, std::size_t(9) << 20},  // mapped to mapped
        {std::size_t(2) << 20, 1000},  // a smaller size: the same block
        {0, 64},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.first) + " to " + std::to_string(c.grown) + " bytes";
        void* p = ScratchCalloc(c.first, 1, "(test)");
        ASSERT_NE(p, nullptr) << what;
        EXPECT_TRUE(AllBytes(p, c.first, 0)) << what;
        Fill(p, c.first);
        void* q = TryScratchGrow(p, c.grown);
        ASSERT_NE(q, nullptr) << what;
        if (c.grown <= c.first) {
            EXPECT_EQ(q, p) << what;
        }
        EXPECT_TRUE(Filled(q, c.first < c.grown ? c.first : c.grown)) << what;
        // The whole grown size is writable.
        std::memset(q, 0x5A, c.grown);
        EXPECT_TRUE(AllBytes(q, c.grown, 0x5A)) << what;
        ScratchFree(q);
    }
    void* fresh = TryScratchGrow(nullptr, std::size_t(1) << 20);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllBytes(fresh, std::size_t(1) << 20, 0)) << "a block grown from none is zeroed";
    ScratchFree(fresh);
    ScratchFree(nullptr);
}

// Memory that cannot be had: ScratchCalloc throws, TryScratchGrow says so and
// leaves the block as it was.
TEST(Scratch, MemoryThatCannotBeHad)
{
    EXPECT_THROW(ScratchCalloc(SIZE_MAX / 2, 4, "(test)"), torvane::Error) << "an overflowing count";
    EXPECT_THROW(ScratchCalloc(SIZE_MAX - 8, 1, "(test)"), torvane::Error) << "no room for the header";
    for (const std::size_t size : {std::size_t(100), std::size_t(1) << 20}) {
        void* p = ScratchCalloc(size, 1, "(test)");
        Fill(p, size);
        EXPECT_EQ(TryScratchGrow(p, SIZE_MAX - 8), nullptr) << size;
        EXPECT_TRUE(Filled(p, size)) << size;
        ScratchFree(p);
    }
}

#if defined(SCRATCH_TEST_MAPPED) && SCRATCH_TEST_MAPPED
namespace {

double ResidentMiB()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? resident * 4096.0 / (1024.0 * 1024.0) : -1;
}

} // namespace

// What the scratch is for: a large block, written whole, leaves the resident
// set the moment it is freed, after an even larger block went before it
// (the standard allocator would then keep such a block for reuse).
TEST(Scratch, LargeBlocksLeaveTheResidentSetWhenFreed)
{
    const std::size_t mib = std::size_t(1) << 20;
    void* before = std::malloc(24 * mib);
    ASSERT_NE(before, nullptr);
    std::memset(before, 1, 24 * mib);
    std::free(before);
    for (const std::size_t size : {4 * mib, 16 * mib, 64 * mib}) {
        void* p = ScratchCalloc(size, 1, "(test)");
        std::memset(p, 1, size);
        const double held = ResidentMiB();
        ScratchFree(p);
        const double after = ResidentMiB();
        ASSERT_GE(held, 0.0);
        EXPECT_GE(held - after, 0.9 * double(size / mib)) << size / mib << " MiB: " << held << " then " << after;
    }
}
#endif
