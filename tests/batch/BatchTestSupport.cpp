/*
 * Runs code and the torvane-batch program in child processes for the batch tests, and reads back
 * what they produce. InChild forks, runs a function on a copy of the test's state and returns its
 * floats through a pipe, while RunBatch starts the real program and collects its exit status and
 * both output streams. Snapshot turns a mesh into the flat list of floats that such a child can
 * send. Each TempDir owns a folder that goes away with the object, so paths inside it are valid
 * only while it lives.
 */
#include "BatchTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/Shapes.h"

// POSIX leaves this declaration to the program; execve below hands the test's environment on
// through it.
extern char** environ;

namespace batchtest {

// Builds a step by name without going through the command line. The numbers replace the
// operation's default values from the first on, so Step("laplacian", 3, {0.1f}) sets only
// values[0]. There must not be more numbers than the operation has values.
BatchStep Step(const char* name, int passes, const std::vector<float>& numbers)
{
    BatchStep step;
    step.op = FindOperation(name);
    if (!step.op) {
        ADD_FAILURE() << "no operation " << name;
        // The test has already failed here; the first operation merely keeps the lines below from
        // following a null pointer.
        step.op = &Operations().front();
    }
    step.passes = passes;
    step.values = DefaultValues(*step.op);
    for (size_t k = 0; k < numbers.size(); ++k) {
        step.values[k].number = numbers[k];
        step.values[k].given = true;
    }
    return step;
}

// Six points at distance 1 on the axes and eight triangles, each wound so that its normal points
// outwards.
const char* const kOctahedronPly =
    "ply\n"
    "format ascii 1.0\n"
    "element vertex 6\n"
    "property float x\n"
    "property float y\n"
    "property float z\n"
    "element face 8\n"
    "property list uchar int vertex_indices\n"
    "end_header\n"
    "1 0 0\n-1 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n"
    "3 0 2 4\n3 0 5 2\n3 0 4 3\n3 0 3 5\n"
    "3 1 4 2\n3 1 2 5\n3 1 3 4\n3 1 5 3\n";

TempDir::TempDir()
{
    std::string pattern = testing::TempDir() + "torvane-batch-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    dir_ = buf.data();
}

// mkdtemp creates the folder for its owner alone. Mode 0755 lets a program running as another user
// enter it and read the files that their own modes allow.
void TempDir::OpenToOthers() const
{
    if (chmod(dir_.c_str(), 0755) != 0) ADD_FAILURE() << "chmod " << dir_ << ": " << std::strerror(errno);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The overload with an error code does not throw, which matters in a destructor; a failure is
    // reported to the test instead.
    std::filesystem::remove_all(dir_, ec);
    if (ec) ADD_FAILURE() << "could not remove " << dir_ << ": " << ec.message();
}

void CubeFileTest::SetUp()
{
    cube = dir.Path("cube.ply");
    ASSERT_TRUE(shapes::Write(shapes::Cube(cells_), cube.c_str(), PlyWriteFormat::BinaryLittleEndian));
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

// A file that cannot be opened gives an empty string and no failure, so callers must check for
// that where it matters.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The layout is two counts, six floats per point, then three per face. The octahedron above gives
// 2 + 6 * 6 + 8 * 3 = 62 floats. Corner indices are left out, so a change in them alone does not
// show.
std::vector<float> Snapshot(const CMesh& mesh)
{
    std::vector<float> v = {static_cast<float>(mesh.nPoints), static_cast<float>(mesh.nFaces)};
    for (int i = 0; i < mesh.nPoints; ++i) {
        const POINT_PLY& p = mesh.pPoints[i];
        v.insert(v.end(), {p.x, p.y, p.z, p.nx, p.ny, p.nz});
    }
    for (int i = 0; i < mesh.nFaces; ++i) {
        const FACE_PLY& f = mesh.pFaces[i];
        v.insert(v.end(), {f.nx, f.ny, f.nz});
    }
    return v;
}

namespace {

// A write to a pipe may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is repeated.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string ReadAllFd(int fd)
{
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a closed pseudo-terminal reports EIO at the end
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

} // namespace

// The child sends a 64-bit count followed by the raw floats, in the machine's own byte order, as
// both ends are the same program. A failure marks the test as failed and returns an empty vector.
std::vector<float> InChild(const std::function<std::vector<float>()>& f)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        // Keeps what the mesh code prints out of the test's own output; standard error stays
        // connected.
        if (null >= 0) dup2(null, STDOUT_FILENO);
        const std::vector<float> result = f();
        std::fflush(stdout);
        const uint64_t n = result.size();
        const bool ok = WriteAll(fds[1], &n, sizeof n) &&
                        WriteAll(fds[1], result.data(), n * sizeof(float));
        // _exit skips the exit handlers and destructors inherited from the test program, so the
        // child cannot remove the parent's temporary folders.
        _exit(ok ? 0 : 3);
    }
    // The read below ends only when no write end is open, so the parent's copy has to go first.
    close(fds[1]);
    // Read before waiting: a child with more data than the pipe holds would block in write and
    // never exit.
    const std::string bytes = ReadAllFd(fds[0]);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "child failed, status " << status;
        return {};
    }
    uint64_t n = 0;
    if (bytes.size() < sizeof n) {
        ADD_FAILURE() << "child sent nothing";
        return {};
    }
    std::memcpy(&n, bytes.data(), sizeof n);
    // Three floats must arrive as 8 + 12 = 20 bytes; another size means the transfer was cut short
    // or overrun.
    if (bytes.size() != sizeof n + n * sizeof(float)) {
        ADD_FAILURE() << "child sent " << bytes.size() << " bytes";
        return {};
    }
    std::vector<float> v(n);
    std::memcpy(v.data(), bytes.data() + sizeof n, n * sizeof(float));
    return v;
}

namespace {

// The customary number of the user nobody, used for the group as well.
const uid_t kNobody = 65534;

// In the forked child: only calls that are safe between fork and exec.
bool DropPrivileges()
{
    if (geteuid() != 0) return true;
    // The user goes last, because after setuid the process no longer has the right to change its
    // groups.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

} // namespace

// An empty result means that a run without privileges is possible. The attempt is made in a child
// because a process cannot take its root rights back afterwards.
std::string UnprivilegedProblem()
{
    if (geteuid() != 0) return "";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) _exit(DropPrivileges() && access(TORVANE_BATCH_EXE, X_OK) == 0 ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return "running as root, and the user nobody cannot be taken or cannot run " TORVANE_BATCH_EXE;
}

// Starts the program and waits for it. The status is its exit code, or -1 if a signal ended it;
// 125 means that the child's setup failed and 127 that execve did.
RunResult RunBatch(const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult r;
    TempDir dir;
    const std::string outPath = dir.Path("stdout"), errPath = dir.Path("stderr");

    int master = -1;
    std::string slaveName;
    if (options.stderrIsTerminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return r;
        }
        // ptsname returns a static buffer, so the name is copied before another call can overwrite
        // it.
        slaveName = ptsname(master);
    }

    std::vector<std::string> all = {TORVANE_BATCH_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers go into the strings of all, which must not change from here on. Building the
    // array before the fork spares the child from allocating.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        if (master >= 0) close(master);
        return r;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Opened before the privileges are dropped, since the folder is closed to other users.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = options.stderrIsTerminal ? open(slaveName.c_str(), O_RDWR | O_NOCTTY)
                                                 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0)
            _exit(125);
        if (master >= 0) close(master);
        // A negative limit means none. Equal soft and hard limits keep the program from raising it
        // again, and the limit holds for files that receive its standard streams too.
        if (options.fileSizeLimit >= 0) {
            const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                  static_cast<rlim_t>(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (options.unprivileged && !DropPrivileges()) _exit(125);
        execve(TORVANE_BATCH_EXE, argv.data(), environ);
        _exit(127);
    }
    if (options.stderrIsTerminal) {
        // Keep a slave end open ourselves until the child is gone, so the
        // output stays readable from the master after the child has exited.
        const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // With our own slave end still open, the master reports no end, and a blocking read would
        // wait forever. Without blocking, the read fails once the buffer is empty and ReadAllFd
        // stops there.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        r.err = ReadAllFd(master);
        if (slave >= 0) close(slave);
        close(master);
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadFile(errPath);
    }
    r.out = ReadFile(outPath);
    return r;
}

// Parses the file by itself, without the project's reader, and accepts only the exact header and
// layout the tests expect.
bool ReadWrittenBinary(const std::string& path, PlyData* out)
{
    const std::string bytes = ReadFile(path);
    const std::string end = "end_header\n";
    const size_t at = bytes.find(end);
    if (at == std::string::npos) {
        ADD_FAILURE() << path << ": no end_header";
        return false;
    }
    const std::string header = bytes.substr(0, at + end.size());
    unsigned nv = 0, nf = 0;
    if (std::sscanf(header.c_str(),
                    "ply\nformat binary_little_endian 1.0\nelement vertex %u\n", &nv) != 1) {
        ADD_FAILURE() << "unexpected header:\n" << header;
        return false;
    }
    // The header is rebuilt around the count just read and compared as text, so an extra property
    // or comment is refused.
    const std::string expected = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                                 std::to_string(nv) +
                                 "\nproperty float x\nproperty float y\nproperty float z\n"
                                 "property float nx\nproperty float ny\nproperty float nz\n"
                                 "element face ";
    if (header.compare(0, expected.size(), expected) != 0 ||
        std::sscanf(header.c_str() + expected.size(), "%u", &nf) != 1 ||
        header.substr(expected.size() + std::to_string(nf).size()) !=
            "\nproperty list uchar uint vertex_indices\nend_header\n") {
        ADD_FAILURE() << "unexpected header:\n" << header;
        return false;
    }
    size_t pos = header.size();
    // Puts the bytes together by hand, so the result does not depend on the machine's byte order:
    // 01 02 00 00 gives 1 + 2 * 256 = 513. It returns false when fewer than four bytes are left.
    auto u32 = [&](uint32_t* v) {
        if (pos + 4 > bytes.size()) return false;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        pos += 4;
        return true;
    };
    out->vertices.clear();
    out->faces.clear();
    for (unsigned i = 0; i < nv * 6; ++i) {
        uint32_t w;
        if (!u32(&w)) {
            ADD_FAILURE() << "vertex data cut short";
            return false;
        }
        float f;
        std::memcpy(&f, &w, 4);
        out->vertices.push_back(f);
    }
    for (unsigned i = 0; i < nf; ++i) {
        if (pos >= bytes.size()) {
            ADD_FAILURE() << "face data cut short";
            return false;
        }
        const unsigned n = static_cast<unsigned char>(bytes[pos++]);
        std::vector<uint32_t> face(n);
        for (unsigned k = 0; k < n; ++k)
            if (!u32(&face[k])) {
                ADD_FAILURE() << "face data cut short";
                return false;
            }
        out->faces.push_back(face);
    }
    // Bytes left over would mean that the counts in the header and the data disagree.
    if (pos != bytes.size()) {
        ADD_FAILURE() << bytes.size() - pos << " bytes after the faces";
        return false;
    }
    return true;
}

} // namespace batchtest
