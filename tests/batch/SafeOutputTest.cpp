// Every file torvane-batch writes goes through a temporary beside it: a
// failure leaves the target as it was and no temporary behind.
#include "formats/SafeOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::ReadFile;
using batchtest::RunBatch;
using batchtest::RunResult;

// Names only, without descending into subfolders. A set makes two listings comparable whatever
// order the system returns them in.
std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

// Large enough that every output outgrows the file-size limit below.
class SafeOutputProgram : public batchtest::CubeFileTest {
protected:
    SafeOutputProgram() : CubeFileTest(12) {}
    void SetUp() override
    {
        CubeFileTest::SetUp();
        input = cube;
        // Guards the premise of the file-size cases: the input, which one of them also rewrites,
        // is over 3072 bytes, against a limit of 1024.
        ASSERT_GT(ReadFile(input).size(), 3 * kLimit);
    }

    static constexpr long long kLimit = 1024;
    std::string input;
};

// The writers of the program: each is given its target after its option.
const std::vector<std::vector<std::string>> kWriters = {
    {"-o"}, {"--ascii", "-o"}, {"--median", "30", "--series"}, {"--weighted", "30", "--every", "2", "--series"},
    {"--snapshot"}, {"--snapshot-original"},
};

// The target goes last because each writer ends with the option that takes it. The fourth one
// gives: input -q --noise 0.02 --weighted 30 --every 2 --series target.
std::vector<std::string> Args(const std::string& input, const std::vector<std::string>& writer,
                              const std::string& target)
{
    std::vector<std::string> args = {input, "-q", "--noise", "0.02"};
    args.insert(args.end(), writer.begin(), writer.end());
    args.push_back(target);
    return args;
}

std::string Shown(const std::vector<std::string>& args)
{
    std::string s;
    for (const std::string& a : args) s += " " + a;
    return s;
}

TEST_F(SafeOutputProgram, FailuresLeaveTheTargetAsItWas)
{
    const std::string folder = dir.Path("");
    const std::string old = dir.Path("old.bin");
    batchtest::WriteText(old, "the file as it was\n");
    const std::string readOnly = dir.Path("locked");
    ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
    const std::string lockedOld = readOnly + "/old.bin";
    batchtest::WriteText(lockedOld, "the file as it was\n");
    // Only now, with the old file inside: a folder of mode 0555 lets an ordinary user create or
    // rename nothing in it.
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    // A folder anyone may write to, holding a file only its owner may change.
    const std::string open = dir.Path("open");
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, for example to 0755 under 022; chmod sets the full
    // 0777.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string protectedFile = open + "/protected.bin";
    batchtest::WriteText(protectedFile, "the file as it was\n");
    // Renaming a temporary over this file would need write permission on the folder alone, which
    // is granted. The "Permission denied" expected below therefore has to come from the file's own
    // mode.
    ASSERT_EQ(chmod(protectedFile.c_str(), 0444), 0);
    dir.OpenToOthers();
    // Empty when a run as an ordinary user is possible, otherwise the reason why not, printed for
    // each case skipped.
    const std::string unprivileged = batchtest::UnprivilegedProblem();

    struct Case {
        const char* name;
        std::string target;
        const char* reason;
        long long fileSizeLimit;
        bool unprivileged;
    };
    // Writing past the limit raises SIGXFSZ, which by default ends the process. These cases expect
    // the write to fail with "File too large" and be reported, so the signal must not end the
    // program. Cases that need no limit pass -1.
    const Case cases[] = {
        {"file-size limit", old, "File too large", kLimit, false},
        {"the input itself, file-size limit", input, "File too large", kLimit, false},
        {"a full device", "/dev/full", "No space left on device", -1, false},
        {"a read-only folder", lockedOld, "Permission denied", -1, true},
        {"a read-only file", protectedFile, "Permission denied", -1, true},
        {"a folder", readOnly, "Is a directory", -1, false},
    };
    for (const Case& c : cases) {
        if (c.unprivileged && !unprivileged.empty()) {
            // Root writes into any folder; the case needs an ordinary user.
            std::printf("skipped '%s': %s\n", c.name, unprivileged.c_str());
            continue;
        }
        for (const std::vector<std::string>& writer : kWriters) {
            const std::vector<std::string> args = Args(input, writer, c.target);
            SCOPED_TRACE(std::string(c.name) + ":" + Shown(args));
            // Only a regular file can be read back and compared: /dev/full delivers zeros without
            // end, and one target is a folder.
            const bool regular = std::filesystem::is_regular_file(c.target);
            const std::string before = regular ? ReadFile(c.target) : "";
            const std::string inFolder = std::filesystem::path(c.target).parent_path();
            // The listing is taken before the run and compared after it, so a temporary left
            // beside the target shows up as an extra name.
            const std::set<std::string> entries = Entries(inFolder);

            batchtest::RunOptions options;
            options.fileSizeLimit = c.fileSizeLimit;
            options.unprivileged = c.unprivileged;
            const RunResult r = RunBatch(args, options);
            EXPECT_EQ(r.status, 1);
            // The whole error output is compared: one line that names the target as given, not the
            // temporary.
            EXPECT_EQ(r.err, "torvane-batch: cannot write " + c.target + ": " + c.reason + "\n");
            if (regular) {
                EXPECT_EQ(ReadFile(c.target), before);
            }
            EXPECT_EQ(Entries(inFolder), entries) << "a temporary was left behind";
        }
    }
    // The input survived its own failed rewrites and still loads.
    EXPECT_EQ(RunBatch({input, "-q", "--metrics=json"}).status, 0);
    // Gives write permission back, without which an ordinary user cannot delete the file inside.
    ASSERT_EQ(chmod(readOnly.c_str(), 0755), 0);
}

TEST_F(SafeOutputProgram, WritingOverTheInputReplacesIt)
{
    const std::string copy = dir.Path("copy.ply");
    // The reference must be made first, while the input is still unfiltered. Equal bytes then show
    // that replacing the input does not disturb what is read from it.
    ASSERT_EQ(RunBatch({input, "-q", "--median", "1", "-o", copy}).status, 0);
    const RunResult r = RunBatch({input, "-q", "--median", "1", "-o", input});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(input), ReadFile(copy));
    EXPECT_EQ(Entries(dir.Path("")), (std::set<std::string>{"cube.ply", "copy.ply"}));
}

TEST_F(SafeOutputProgram, ReplacedFileKeepsItsModeAndLinks)
{
    const std::string target = dir.Path("target.ply");
    batchtest::WriteText(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir.Path("link.ply");
    // The link is relative and so resolves within its own folder. A rename onto the link's path
    // would replace the link itself; the run must write to the file behind it.
    ASSERT_EQ(symlink("target.ply", link.c_str()), 0);

    const RunResult r = RunBatch({input, "-q", "-o", link});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    batchtest::PlyData written;
    EXPECT_TRUE(batchtest::ReadWrittenBinary(target, &written));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type. A newly
    // created file would not normally have 0640, so the old file's mode has to be carried over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Whether process pid holds a file of folder open: its temporary, named or
// not ("/folder/#123 (deleted)" for an O_TMPFILE one).
bool HoldsFileIn(pid_t pid, const std::string& folder)
{
    // Each entry here is a link to what the descriptor has open. If the process is gone or the
    // listing fails, the loop has nothing to visit and the answer is false, which the caller takes
    // as "not yet".
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        const std::string to = std::filesystem::read_symlink(e.path(), ec).string();
        // The slash stops a sibling folder whose name merely begins the same from matching. The
        // input is left out because the run opens it too.
        if (!ec && to.rfind(folder + "/", 0) == 0 && to.find("/cube.ply") == std::string::npos) return true;
    }
    return false;
}

// Stopped while a series is being written, SIGKILL included: no temporary is
// left behind.
TEST_F(SafeOutputProgram, AnInterruptedRunLeavesNoTemporary)
{
    const std::string series = dir.Path("run.csv");
    // The links under /proc show resolved paths, so the folder to compare with must have its own
    // symbolic links resolved.
    const std::string folder = std::filesystem::canonical(dir.Path("")).string();
    // SIGKILL cannot be caught, so no code of the program runs after it; the folder stays clean
    // only if the temporary has no name there.
    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // A million passes keep the run busy until the signal arrives.
            execl(TORVANE_BATCH_EXE, TORVANE_BATCH_EXE, input.c_str(), "-q", "--median", "1000000", "--series",
                  series.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit ends the child without running the exit handlers
            // copied from the test process.
            _exit(127);
        }
        // Wait for the temporary, then stop the run.
        bool seen = false;
        // Up to 2000 waits of 5 ms, about 10 seconds. A named temporary shows as a second entry
        // beside cube.ply, an unnamed one only among the process's descriptors.
        for (int tries = 0; tries < 2000 && !seen; ++tries) {
            seen = Entries(dir.Path("")).size() > 1 || HoldsFileIn(pid, folder);
            if (!seen) usleep(5000);
        }
        // Not fatal, so that the child is still stopped and waited for below.
        EXPECT_TRUE(seen) << "no temporary appeared";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        // The run must die of the signal itself: a handler that cleans up and then calls exit
        // would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"cube.ply"});
    }
}

TEST(SafeOutput, WithoutCommitNothingIsLeft)
{
    batchtest::TempDir dir;
    const std::string target = dir.Path("out.txt");
    batchtest::WriteText(target, "kept\n");
    {
        // Leaving this block without Commit destroys the object, which must discard the
        // half-written text and leave the target alone.
        SafeOutput out(target);
        std::string error;
        ASSERT_TRUE(out.Begin(&error)) << error;
        FILE* f = out.Stream(&error);
        ASSERT_NE(f, nullptr) << error;
        std::fputs("half written", f);
        EXPECT_NE(out.WritePath(), target);
        EXPECT_TRUE(std::filesystem::exists(out.WritePath()));
    }
    EXPECT_EQ(ReadFile(target), "kept\n");
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"out.txt"});

    SafeOutput out(target);
    std::string error;
    ASSERT_TRUE(out.Begin(&error)) << error;
    std::fputs("new\n", out.Stream(&error));
    ASSERT_TRUE(out.Commit(&error)) << error;
    // The text was only handed to stdio and out is still alive, so Commit itself must have flushed
    // the stream and put the file in place.
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"out.txt"});
}

// What can be written is told before anything is: the folder must exist
// and be one, the name must fit, and the target must not be a folder.
TEST(SafeOutput, CheckDestinationBeforeWriting)
{
    batchtest::TempDir dir;
    batchtest::WriteText(dir.Path("file"), "x");
    const struct {
        std::string target;
        const char* problem;  // nullptr: writable
    } cases[] = {
        {dir.Path("new.ply"), nullptr},
        {dir.Path("file"), nullptr},
        {"/dev/null", nullptr},
        {dir.Path(std::string(255, 'n')), nullptr},
        {dir.Path(std::string(256, 'n')), "File name too long"},
        {dir.Path("missing/new.ply"), "No such file or directory"},
        {dir.Path("file/new.ply"), "Not a directory"},
        {dir.Path(""), "Is a directory"},
    };
    for (const auto& c : cases) {
        // The search starts before the last character, so a closing slash is passed over and
        // "/tmp/x/" shows as "/x/". The cut to 40 characters shortens the long names.
        SCOPED_TRACE(c.target.substr(c.target.rfind('/', c.target.size() - 2)).substr(0, 40));
        std::string error;
        EXPECT_EQ(SafeOutput::CheckDestination(c.target, &error), c.problem == nullptr) << error;
        if (c.problem) {
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        }
    }
    // The check must not create new.ply or leave a trial file behind.
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{"file"});
}

// The longest legal name is written, and its temporary never shows in the
// folder where the system gives it no name.
TEST(SafeOutput, TheLongestNameIsWritten)
{
    batchtest::TempDir dir;
    // 255 bytes is the usual limit for a name, so a temporary called after the target plus a
    // suffix could not be created.
    const std::string target = dir.Path(std::string(255, 'n'));
    SafeOutput out(target);
    std::string error;
    ASSERT_TRUE(out.Begin(&error)) << error;
    std::fputs("data\n", out.Stream(&error));
    if (out.Anonymous()) {
        EXPECT_TRUE(Entries(dir.Path("")).empty());
    }
    ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(ReadFile(target), "data\n");
    EXPECT_EQ(Entries(dir.Path("")), std::set<std::string>{std::string(255, 'n')});
}

} // namespace
