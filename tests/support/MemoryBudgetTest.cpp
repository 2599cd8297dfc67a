// The memory budget: its sizes, its growth with the input, its limit and its
// message.
#include "support/MemoryBudget.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TopLevel.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_SANITIZED 1
#endif
#endif

namespace {

struct BudgetRestorer {
    ~BudgetRestorer() { SetMemoryBudget(0); }
};

TEST(ParseMemorySize, TakesBytesAndBinaryUnits)
{
    struct Case {
        const char* text;
        bool valid;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"4096", true, 4096},
        {"512K", true, 512ull << 10},
        {"512k", true, 512ull << 10},
        {"64M", true, 64ull << 20},
        {"64MiB", true, 64ull << 20},
        {"64MB", true, 64ull << 20},
        {"8G", true, 8ull << 30},
        {"1.5G", true, 3ull << 29},
        {"2T", true, 2ull << 40},
        {"100B", true, 100},
        {"0", false, 0},
        {"", false, 0},
        {"G", false, 0},
        {"-1G", false, 0},
        {"1X", false, 0},
        {"1 G", false, 0},
        {"8G8", false, 0},
        {"9000000000T", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t bytes = 7;
        EXPECT_EQ(ParseMemorySize(c.text, &bytes), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
        }
    }
}

// Unless set, the budget is the base and a figure a corner, up to the
// machine's limit; set, it is what was set, up to that limit too.
TEST(MemoryBudget, GrowsWithTheCornersUpToTheMachine)
{
    BudgetRestorer restore;
    if (std::getenv("TORVANE_MEMORY_BUDGET")) GTEST_SKIP() << "TORVANE_MEMORY_BUDGET is set";
    const uint64_t limit = MachineMemoryLimit();
    ASSERT_GT(limit, kBudgetBase + 1000 * kBudgetPerCorner);
    EXPECT_EQ(MemoryBudgetFor(0), kBudgetBase);
    EXPECT_EQ(MemoryBudgetFor(1000), kBudgetBase + 1000 * kBudgetPerCorner);
    EXPECT_EQ(MemoryBudgetFor(uint64_t(1) << 62), limit);
    SetMemoryBudget(12345);
    EXPECT_EQ(MemoryBudgetFor(0), 12345u);
    EXPECT_EQ(MemoryBudgetFor(1000000), 12345u);
    SetMemoryBudget(uint64_t(1) << 62);
    EXPECT_EQ(MemoryBudgetFor(3), limit);
    SetMemoryBudget(0);
    EXPECT_EQ(MemoryBudgetFor(1000), kBudgetBase + 1000 * kBudgetPerCorner);
}

// The message says what was too large, the budget and how it was made, and
// the way to raise it; past the machine's limit, that no more is allowed.
TEST(MemoryBudget, MessageNamesTheStructureTheBudgetAndTheWayUp)
{
    BudgetRestorer restore;
    if (std::getenv("TORVANE_MEMORY_BUDGET")) GTEST_SKIP() << "TORVANE_MEMORY_BUDGET is set";
    const std::string grown = OverBudgetMessage("edge lists", 3ull << 30, 90000);
    EXPECT_EQ(grown.find("edge lists would take 3.0 GiB, more than the memory budget of 278 MiB (256 MiB + 256 "
                         "bytes a face corner, 90000 corners); raise it with --memory-budget SIZE or the "
                         "environment variable TORVANE_MEMORY_BUDGET=SIZE, up to "),
              0u)
        << grown;
    SetMemoryBudget(1ull << 20);
    const std::string set = OverBudgetMessage("lists", 5ull << 20, 10);
    EXPECT_NE(set.find("more than the memory budget of 1.0 MiB (as set)"), std::string::npos) << set;
    SetMemoryBudget(uint64_t(1) << 62);
    const std::string machine = OverBudgetMessage("lists", uint64_t(1) << 63, 10);
    EXPECT_NE(machine.find("more than this machine allows"), std::string::npos) << machine;
    EXPECT_EQ(machine.find("raise it"), std::string::npos) << machine;
}

TEST(ByteSize, ReadsAsPeopleDo)
{
    EXPECT_EQ(ByteSize(0), "0 bytes");
    EXPECT_EQ(ByteSize(1023), "1023 bytes");
    EXPECT_EQ(ByteSize(1024), "1.0 KiB");
    EXPECT_EQ(ByteSize(1536), "1.5 KiB");
    EXPECT_EQ(ByteSize(300ull << 20), "300 MiB");
    EXPECT_EQ(ByteSize(3650722201ull), "3.4 GiB");
}

// An address space limit lowers the machine's limit to three quarters of it.
TEST(MachineMemoryLimit, FollowsTheAddressSpaceLimit)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit as;
        as.rlim_cur = as.rlim_max = rlim_t(8) << 30;
        if (setrlimit(RLIMIT_AS, &as) != 0) _exit(2);
        _exit(MachineMemoryLimit() <= (uint64_t(6) << 30) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

#if !defined(TORVANE_SANITIZED)
// Runs a vector of 4 GiB under an address space limit of 1 GiB at a
// program's top, and ends the process with its status.
[[noreturn]] void HugeVectorAsAProgram()
{
    struct rlimit as;
    as.rlim_cur = as.rlim_max = rlim_t(1) << 30;
    setrlimit(RLIMIT_AS, &as);
    std::exit(RunGuarded([] {
        std::vector<char> huge(std::size_t(4) << 30, 'x');
        // The block escapes, so that no compiler leaves the allocation out.
        asm volatile("" : : "r"(huge.data()) : "memory");
        return huge[12] == 'x' ? 0 : 3;
    }));
}
#endif

// A std::bad_alloc that reaches a program's top ends it as the checked
// allocations do, with one line and status 1, not an abort; so does memory
// that a standard container cannot have under an address space limit
// (not under AddressSanitizer, whose shadow memory needs no such limit).
TEST(RunGuardedDeathTest, OutOfMemoryIsOneLineAndStatusOne)
{
    EXPECT_EXIT(std::exit(RunGuarded([]() -> int { throw std::bad_alloc(); })), testing::ExitedWithCode(1),
                "^Error: \\(torvane\\) : out of memory\n$");
#if !defined(TORVANE_SANITIZED)
    EXPECT_EXIT(HugeVectorAsAProgram(), testing::ExitedWithCode(1), "out of memory\n$");
#endif
}

} // namespace
