// torvane-batch at the edges: destinations checked before the input is read,
// results that are not finite refused, names of any legal length, the memory
// budget's option, and the warning before a long median pass.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"

namespace {

using batchtest::ReadFile;
using batchtest::RunBatch;
using batchtest::RunResult;
using batchtest::TempDir;
using batchtest::WriteText;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class HostileRun : public testing::Test {
protected:
    void SetUp() override
    {
        input = dir.Path("octahedron.ply");
        WriteText(input, batchtest::kOctahedronPly);
    }
    TempDir dir;
    std::string input;
};

// Each destination in a folder that is not there is refused before the
// input is read: no reader's report, one message, status 1.
TEST_F(HostileRun, EveryDestinationIsCheckedBeforeTheInputIsRead)
{
    const std::string missing = dir.Path("no-such-folder/");
    const std::vector<std::vector<std::string>> writers = {
        {"-o", missing + "out.ply"},
        {"--snapshot", missing + "a.png"},
        {"--snapshot-original", missing + "a.png"},
        {"--median", "1", "--series", missing + "s.csv"},
        {"--ground-truth", input, "--errors", missing + "e.csv"},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer[writer.size() - 2]);
        std::vector<std::string> args = {input};
        args.insert(args.end(), writer.begin(), writer.end());
        const RunResult r = RunBatch(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Has(r.err, "cannot write " + writer.back() + ": folder ")) << r.err;
        EXPECT_TRUE(Has(r.err, "No such file or directory")) << r.err;
    }
    // A destination that is a folder, likewise.
    const RunResult r = RunBatch({input, "-o", dir.Path("")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "Is a directory")) << r.err;
}

// Finite but huge values make infinite or NaN coordinates or normals: the
// run ends with the step named, and the target is left as it was.
TEST_F(HostileRun, NonFiniteResultsAreNotWritten)
{
    const struct {
        std::vector<std::string> step;
        const char* named;
    } cases[] = {
        {{"--laplacian", "1", "--lambda", "1e30"}, "torvane-batch: --laplacian 1 --lambda 1e+30: gives point "},
        {{"--noise", "3e38"}, "torvane-batch: --noise 3e+38: gives point "},
        {{"--noise-gauss", "1e30"}, "torvane-batch: --noise-gauss 1e+30: gives point "},
    };
    const std::string target = dir.Path("kept.ply");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        WriteText(target, "kept\n");
        std::vector<std::string> args = {input, "-q"};
        args.insert(args.end(), c.step.begin(), c.step.end());
        args.insert(args.end(), {"-o", target});
        const RunResult r = RunBatch(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_TRUE(Has(r.err, ": nothing is written")) << r.err;
        EXPECT_EQ(ReadFile(target), "kept\n");
    }
    // Written in the input's coordinates, a result may still overflow there.
    const std::string huge = dir.Path("huge.ply");
    std::string text = batchtest::kOctahedronPly;
    WriteText(huge, text.substr(0, text.find("1 0 0\n")) + "3e38 0 0\n-3e38 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n" +
                        text.substr(text.find("3 0 2 4\n")));
    const RunResult r = RunBatch({huge, "-q", "--laplacian", "1", "--lambda", "-1", "-o", dir.Path("over.ply")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "in the input's coordinates: nothing is written")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("over.ply")));
}

// A name of any legal length is written (the temporary's own name is short)
// and reads back; one byte past the system's limit is refused at once.
TEST_F(HostileRun, NamesOfEveryLegalLength)
{
    for (std::size_t length : {200u, 248u, 251u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = dir.Path(std::string(length - 4, 'n') + ".ply");
        RunResult r = RunBatch({input, "-q", "--median", "1", "-o", name});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunBatch({name, "-q", "-o", name});
        EXPECT_EQ(r.status, 0) << r.err;
        std::filesystem::remove(name);
    }
    const RunResult r = RunBatch({input, "-o", dir.Path(std::string(252, 'n') + ".ply")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "File name too long")) << r.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);
}

// A book: n triangles on one edge, as ASCII PLY.
std::string Book(int n)
{
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n + 2) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(n) +
                       "\nproperty list uchar int vertex_indices\nend_header\n0 0 -1\n0 0 1\n";
    char line[64];
    for (int k = 0; k < n; ++k) {
        std::snprintf(line, sizeof line, "%.6f %.6f 0\n", std::cos(2 * M_PI * k / n), std::sin(2 * M_PI * k / n));
        text += line;
    }
    for (int k = 0; k < n; ++k) text += "3 0 1 " + std::to_string(k + 2) + "\n";
    return text;
}

// The budget as the option sets it: a small book against a small budget is
// refused with the way to raise it, and runs once raised.
TEST_F(HostileRun, MemoryBudgetOption)
{
    const std::string book = dir.Path("book.ply");
    WriteText(book, Book(300));
    RunResult r = RunBatch({book, "-q", "--memory-budget", "64K", "--median", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Error: (CMeshAdjacent) : edge neighbour lists of 89700 entries would take 350 KiB, more "
                           "than the memory budget of 64 KiB (as set); raise it with --memory-budget SIZE"))
        << r.err;
    r = RunBatch({book, "-q", "--memory-budget", "2M", "--median", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunBatch({book, "-q", "--memory-budget", "12Q"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, "--memory-budget needs a size")) << r.err;
}

// Before a pass estimated at more than a few seconds, one warning line on
// standard error, also with --quiet; the run is stopped once it is seen.
TEST_F(HostileRun, WarningBeforeALongMedianPass)
{
    const int n = 40000;
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n + 1) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(n) +
                       "\nproperty list uchar int vertex_indices\nend_header\n0 0 0.2\n";
    char line[64];
    for (int k = 0; k < n; ++k) {
        std::snprintf(line, sizeof line, "%.7f %.7f 0\n", std::cos(2 * M_PI * k / n), std::sin(2 * M_PI * k / n));
        text += line;
    }
    for (int k = 0; k < n; ++k) text += "3 0 " + std::to_string(k + 1) + " " + std::to_string((k + 1) % n + 1) + "\n";
    const std::string fan = dir.Path("fan.ply");
    WriteText(fan, text);

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        execl(TORVANE_BATCH_EXE, TORVANE_BATCH_EXE, fan.c_str(), "--quiet", "--median", "3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string seen;
    char buf[512];
    auto warning = [&seen] {
        const std::size_t at = seen.find("warning:");
        const std::size_t end = at == std::string::npos ? at : seen.find('\n', at);
        return end == std::string::npos ? std::string() : seen.substr(seen.rfind('\n', at) + 1, end + 1 - (seen.rfind('\n', at) + 1));
    };
    while (warning().empty()) {
        struct pollfd p = {err[0], POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) break;
        const ssize_t got = read(err[0], buf, sizeof buf);
        if (got <= 0) break;
        seen.append(buf, static_cast<std::size_t>(got));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(err[0]);
    EXPECT_EQ(warning(),
              "torvane-batch: warning: a median pass over 40000 faces walks 1.6e+09 candidate entries, up to "
              "39999 candidates a face (face 0): estimated 10 s a pass (--median 3)\n");
}

} // namespace
