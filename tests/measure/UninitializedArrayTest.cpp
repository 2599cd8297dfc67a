#include "measure/UninitializedArray.h"

#include <cstdint>
#include <limits>
#include <new>

#include <gtest/gtest.h>

namespace {

// Small blocks and large ones (asked for huge pages) hold what is written
// into every element, and keep their memory and content through a smaller
// Resize and back.
TEST(UninitializedArray, KeepsMemoryAndContentAcrossResizes)
{
    for (std::size_t n : {std::size_t(1), std::size_t(1000), std::size_t(3) << 20}) {
        UninitializedArray<uint32_t> a;
        a.Resize(n);
        ASSERT_EQ(a.size(), n);
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<uint32_t>(i * 2654435761u);
        const uint32_t* was = a.data();
        a.Resize(n / 2);
        a.Resize(n);
        EXPECT_EQ(a.data(), was) << n;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; ++i) wrong += a[i] != static_cast<uint32_t>(i * 2654435761u);
        EXPECT_EQ(wrong, 0u) << n;
    }
}

// A size whose bytes overflow std::size_t throws std::bad_alloc (rather than
// a small block for a wrapped size) and leaves the array empty.
TEST(UninitializedArray, SizesBeyondMemoryThrowBadAlloc)
{
    for (std::size_t n : {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() / 8 + 1,
                          std::numeric_limits<std::size_t>::max() / 4}) {
        UninitializedArray<double> a;
        a.Resize(16);
        EXPECT_THROW(a.Resize(n), std::bad_alloc) << n;
        EXPECT_EQ(a.data(), nullptr) << n;
        a.Resize(4);
        a[3] = 1.5;
        EXPECT_EQ(a[3], 1.5);
    }
}

} // namespace
