#ifndef TORVANE_TESTS_BATCH_BATCHTESTSUPPORT_H
#define TORVANE_TESTS_BATCH_BATCHTESTSUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/BatchOptions.h"
#include "mesh/Mesh.h"

namespace batchtest {

// A fresh directory for one test's files, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Lets other users in, for a program run unprivileged.
    void OpenToOthers() const;

private:
    std::string dir_;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// A step of the table's operation name with its defaults, passes times
// (operations in passes), its first Number parameters set to numbers.
BatchStep Step(const char* name, int passes = 1, const std::vector<float>& numbers = {});

// nPoints, nFaces, then x y z nx ny nz of every point, then nx ny nz of every
// face: what two meshes must share bit for bit to be the same result.
std::vector<float> Snapshot(const CMesh& mesh);

// Runs f in a forked child with standard output silenced and returns what it
// produced. The noise generator lives in the process, so a child that adds
// noise starts from the parent's state and leaves the parent's untouched:
// a parent that never adds noise itself stays at the program-start state.
// An empty result means the child failed (the test is marked failed).
std::vector<float> InChild(const std::function<std::vector<float>()>& f);

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    bool stderrIsTerminal = false;  // standard error is a pseudo-terminal
    long long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes; -1 leaves it alone
    // Run as an ordinary user: as root, the user nobody (65534), so that file
    // permissions hold for the program; otherwise the caller itself.
    bool unprivileged = false;
};

// Runs torvane-batch with the arguments, standard input from /dev/null.
RunResult RunBatch(const std::vector<std::string>& args, const RunOptions& options = RunOptions());

// Whether RunOptions::unprivileged works here: empty, or the reason it does
// not (for GTEST_SKIP). Files the program is to reach must then be readable
// (and their folders searchable) by others.
std::string UnprivilegedProblem();

// Positions and normals (6 floats per vertex) and the faces of a file that
// PLY_WritePly wrote in binary little endian with normals; fails the test on
// any other layout.
struct PlyData {
    std::vector<float> vertices;
    std::vector<std::vector<uint32_t>> faces;
};
bool ReadWrittenBinary(const std::string& path, PlyData* out);

// A test with its own folder holding cube.ply: the closed cube of
// shapes::Cube(cells), binary little endian.
class CubeFileTest : public testing::Test {
protected:
    explicit CubeFileTest(int cells) : cells_(cells) {}
    void SetUp() override;

    TempDir dir;
    std::string cube;

private:
    int cells_;
};

// The flat octahedron with corners at +-1 on each axis, wound outward.
extern const char* const kOctahedronPly;

} // namespace batchtest

#endif
