// The fatal paths throw torvane::Error; the programs' top prints it as the
// readers always did; work on threads hands it to the caller.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CheckedAlloc.h"
#include "support/Error.h"
#include "support/Fatal.h"
#include "support/InParallel.h"
#include "support/TopLevel.h"
#include "tests/support/AsAProgram.h"

namespace {

TEST(FatalError, ThrowsTheContextAndTheDetail)
{
    try {
        FatalError("(ReadOBJ) f.obj line 12", "expected 3 numbers");
        FAIL() << "returned";
    } catch (const torvane::Error& e) {
        EXPECT_EQ(e.Context(), "(ReadOBJ) f.obj line 12");
        EXPECT_EQ(e.Detail(), "expected 3 numbers");
        EXPECT_STREQ(e.what(), "(ReadOBJ) f.obj line 12 : expected 3 numbers");
    }
    EXPECT_THROW(MeshMalloc(SIZE_MAX / 2, 4, "(CMesh)"), torvane::Error) << "an overflowing count";
}

TEST(RunGuarded, ReturnsTheBodysStatus)
{
    EXPECT_EQ(RunGuarded([] { return 0; }), 0);
    EXPECT_EQ(RunGuarded([] { return 2; }), 2);
}

TEST(RunGuardedDeathTest, PrintsTheErrorAfterStandardOutputWithStatusOne)
{
    // Both streams on one: what standard output held comes first.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ExitAsAProgram([] {
                std::printf("Input PLY file : x.ply\n");
                FatalError("(ReadPly)", "invalid PLY header");
            });
        },
        testing::ExitedWithCode(1), "^Input PLY file : x.ply\nError: \\(ReadPly\\) : invalid PLY header\n$");
    EXPECT_EXIT(ExitAsAProgram([] {}), testing::ExitedWithCode(0), "^$");
}

TEST(InParallelErrors, TheCallerGetsThePartsErrorOnceEveryPartRan)
{
    const std::size_t parts = 8;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> ran(parts);
        try {
            InParallel(parts, [&](std::size_t p) {
                ran[p] = 1;
                if (p == 5) FatalError("(part)", "five");
            });
            FAIL() << "no error";
        } catch (const torvane::Error& e) {
            EXPECT_EQ(e.Detail(), "five");
        }
        // On the pool every other part still ran; the calling thread alone
        // (no worker to be had) stops at the failing part.
        for (std::size_t p = 0; p <= 5; ++p) EXPECT_EQ(ran[p].load(), 1) << p;
    }
    // The pool is free again for work that does not fail.
    std::vector<int> done(parts, 0);
    InParallel(parts, [&](std::size_t p) { done[p] = static_cast<int>(p) + 1; });
    for (std::size_t p = 0; p < parts; ++p) EXPECT_EQ(done[p], static_cast<int>(p) + 1);
}

} // namespace
