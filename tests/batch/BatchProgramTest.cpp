// torvane-batch as a program: exit statuses, streams, metrics, progress.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "batch/BatchOptions.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::RunBatch;
using batchtest::RunResult;

// The number after "key": in a JSON line; NaN when missing or null.
double JsonNumber(const std::string& json, const std::string& key)
{
    // The quotes and the colon belong to the search text, so "faces" does not match inside
    // "faces_compared". The colon must follow the key directly, without a space.
    const std::string tag = "\"" + key + "\":";
    const size_t at = json.find(tag);
    if (at == std::string::npos) {
        ADD_FAILURE() << key << " missing in " << json;
        // NaN equals nothing, so the caller's own comparison fails as well and cannot pass on a
        // made-up value.
        return NAN;
    }
    const char* start = json.c_str() + at + tag.size();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // On null, strtod consumes nothing and leaves end at start, which is how a missing value is
    // told from a real 0.
    return end == start ? NAN : v;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A result
// of 1 therefore also shows that the message was terminated.
size_t Lines(const std::string& s)
{
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Runs on a cube of 3 cells per edge, which the metrics tests below know as 108 faces.
class BatchProgram : public batchtest::CubeFileTest {
protected:
    BatchProgram() : CubeFileTest(3) {}
};

TEST_F(BatchProgram, HelpDocumentsTheOptions)
{
    const RunResult r = RunBatch({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(r.out.rfind("Usage: torvane-batch INPUT ", 0), 0u) << r.out;
    // Each entry pairs a flag with its placeholder, so a flag listed without its value fails too.
    for (const char* option : {"--noise AMP", "--median N", "--weighted N", "--laplacian N", "--lambda L",
                               "--flip", "--normalise", "--output FILE", "--ascii", "--metrics=json", "--quiet",
                               "--noise-gauss K", "--noise-dir D", "--impulsive F", "--seed S",
                               "--ground-truth GT", "--feature-angle A", "--errors FILE"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Each case must end with status 2, an empty standard output and exactly one line on standard
// error that starts with the program's name.
TEST_F(BatchProgram, BadOptionsAndValuesGiveOneLineAndStatus2)
{
    // The cases run from no arguments at all through missing, non-numeric, negative and
    // overflowing values (1e400 is beyond a double) to options given without the one they depend
    // on, an unknown flag and a second input. In the row with -o, another option stands where the
    // file name should be.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {cube, "--median"},
        {cube, "--median", "many"},
        {cube, "--weighted", "-3"},
        {cube, "--noise", "nan"},
        {cube, "--laplacian", "2", "--lambda", "1e400"},
        {cube, "--lambda", "0.5"},
        {cube, "--metrics=yaml"},
        {cube, "--ascii"},
        {cube, "--frobnicate"},
        {cube, cube},
        {cube, "-o", "--metrics=json"},
        {cube, "--series", "-q"},
        {cube, "--every", "2"},
        {cube, "--flat"},
        {cube, "--snapshot", "a.png", "--spin", "10"},
    };
    for (const auto& args : cases) {
        // The arguments joined into one label, so that a failure tells which case it came from.
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        const RunResult r = RunBatch(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;  // nothing loaded, nothing reported
        EXPECT_EQ(r.err.rfind("torvane-batch: ", 0), 0u) << shown << ": " << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << shown << ": " << r.err;
    }
}

// The system's reason for an input that cannot be opened reaches standard
// error, with --quiet as without.
TEST_F(BatchProgram, UnopenableInputsGiveTheSystemsReasonAndStatus1)
{
    // A regular file, used below as if it were a folder, which makes the system answer "Not a
    // directory".
    const std::string file = dir.Path("plain.txt");
    batchtest::WriteText(file, "not a folder\n");
    const std::string locked = dir.Path("locked.ply");
    batchtest::WriteText(locked, batchtest::kOctahedronPly);
    // Only the owner may read the file, so the open is refused once the program runs as another
    // user.
    ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
    // The folder must let others in. Otherwise the refusal would come from the folder and the test
    // would say nothing about the file's own mode.
    dir.OpenToOthers();

    struct Case {
        std::string path;
        const char* reason;
        // Set where the program must not run as root, since root can read a file whatever its mode
        // says.
        bool unprivileged;
    };
    const Case cases[] = {
        {dir.Path("missing.ply"), "No such file or directory", false},
        {dir.Path(""), "Is a directory", false},
        {file + "/inside.ply", "Not a directory", false},
        {locked, "Permission denied", true},
    };
    const std::string unprivileged = batchtest::UnprivilegedProblem();
    for (const Case& c : cases) {
        batchtest::RunOptions options;
        options.unprivileged = c.unprivileged;
        // Where the privileges cannot be dropped, only this case is left out, with a printed note;
        // the others still run.
        if (c.unprivileged && !unprivileged.empty()) {
            std::printf("skipped '%s': %s\n", c.reason, unprivileged.c_str());
            continue;
        }
        for (bool quiet : {false, true}) {
            std::vector<std::string> args = {c.path, "--median", "3", "--metrics"};
            if (quiet) args.push_back("--quiet");
            const RunResult r = RunBatch(args, options);
            EXPECT_EQ(r.status, 1) << c.path;
            EXPECT_EQ(r.out, "") << c.path;
            // Compares the whole stream, so an extra line would fail as well. The expected text is
            // the same in both rounds, which shows that --quiet does not touch errors.
            EXPECT_EQ(r.err, "torvane-batch: cannot open " + c.path + ": " + c.reason + "\n");
        }
    }
}

// A header the reader refuses: its own line says why, and it reaches
// standard error before the fatal line, also when --quiet hides the report.
TEST_F(BatchProgram, HeaderRejectionReachesStandardError)
{
    // A well-formed header that declares x and y but no z, so the refusal comes from its content
    // and not from its syntax.
    const std::string noZ = dir.Path("noz.ply");
    batchtest::WriteText(noZ, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"
                              "property float y\nend_header\n0 0\n");
    const std::string garbage = dir.Path("garbage.ply");
    batchtest::WriteText(garbage, "this is not a mesh\n");
    for (const std::string& path : {noZ, garbage}) {
        const RunResult loud = RunBatch({path, "--metrics=json"});
        EXPECT_EQ(loud.status, 1);
        if (path == garbage) {
            // No PLY header at all: the reader says what the file looks like instead.
            EXPECT_EQ(loud.err, "Error: (ReadMesh) " + garbage +
                                    " : not a mesh file (it looks like text); the readers take PLY, OBJ, OFF and STL\n");
        } else {
            // Without --quiet the reader's line also stands in the report on standard output. The
            // test takes its wording from there instead of fixing it here.
            const size_t at = loud.out.find("ScanPlyHeader ERROR");
            ASSERT_NE(at, std::string::npos) << loud.out;
            // Cuts from the tag through the newline, both included: with the tag at 10 and the
            // newline at 50, the length is 50 + 1 - 10 = 41.
            const std::string line = loud.out.substr(at, loud.out.find('\n', at) + 1 - at);
            EXPECT_EQ(loud.err, line + "Error: (ReadPly) : invalid PLY header\n");
        }

        const RunResult quiet = RunBatch({path, "--quiet", "--metrics=json"});
        EXPECT_EQ(quiet.status, 1);
        EXPECT_EQ(quiet.out, "");
        // Standard output is empty under --quiet, so the line cannot be taken from there again.
        // Comparing with the first run shows that the errors are identical.
        EXPECT_EQ(quiet.err, loud.err);
    }
}

// The output's parent folder does not exist. The message has to name the target as well as the
// folder that caused the failure, and --quiet must not hide it.
TEST_F(BatchProgram, UnwritableOutputNamesTheFileAndTheReason)
{
    const std::string target = dir.Path("no/such/dir/out.ply");
    const RunResult r = RunBatch({cube, "-q", "-o", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "torvane-batch: cannot write " + target + ": folder " + dir.Path("no/such/dir") +
                         ": No such file or directory\n");
}

// With no operation the working copy equals the original, so the differences are compared with
// exactly 0 and no tolerance.
TEST_F(BatchProgram, NoOperationGivesZeros)
{
    const RunResult r = RunBatch({cube, "--quiet", "--metrics=json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Lines(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.front(), '{');
    // Six sides of 3 x 3 cells with two triangles each give 6 * 9 * 2 = 108.
    EXPECT_EQ(JsonNumber(r.out, "faces"), 108.0);
    EXPECT_EQ(JsonNumber(r.out, "faces_compared"), 108.0);
    for (const char* key : {"normal_angle_mean_deg", "normal_angle_max_deg", "displacement_rms",
                            "displacement_max", "area_relative_change", "volume_relative_change"})
        EXPECT_EQ(JsonNumber(r.out, key), 0.0) << key;
    // The cube [-1,1]^3 is scaled by 1/sqrt(3) at load: area 24/3, volume 8/3^1.5.
    EXPECT_NEAR(JsonNumber(r.out, "area_original"), 8.0, 1e-5);
    // The value is about 1.5396. The tolerance covers the rounding of coordinates that are stored
    // as floats.
    EXPECT_NEAR(JsonNumber(r.out, "volume_original"), 8.0 / std::pow(3.0, 1.5), 1e-5);
}

// Turning the normals round leaves the points where they are, so the angle is exactly 180 for mean
// and maximum alike while displacement and area change stay exactly 0.
TEST_F(BatchProgram, FlipGivesHalfATurnAndNoDisplacement)
{
    const RunResult r = RunBatch({cube, "--flip", "-q", "--metrics=json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(JsonNumber(r.out, "normal_angle_mean_deg"), 180.0);
    EXPECT_EQ(JsonNumber(r.out, "normal_angle_max_deg"), 180.0);
    EXPECT_EQ(JsonNumber(r.out, "displacement_rms"), 0.0);
    EXPECT_EQ(JsonNumber(r.out, "displacement_max"), 0.0);
    EXPECT_EQ(JsonNumber(r.out, "area_relative_change"), 0.0);

    // Flipping twice is the identity.
    const RunResult twice = RunBatch({cube, "--flip", "--flip", "-q", "--metrics=json"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(JsonNumber(twice.out, "normal_angle_max_deg"), 0.0);
}

TEST_F(BatchProgram, ReportOnStdoutBeforeTheTable)
{
    // Run without --quiet, so that the report and the table share one stream and their order can
    // be checked.
    const RunResult r = RunBatch({cube, "--noise", "0.02", "--median", "2", "--metrics"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // standard error is no terminal: no progress
    const size_t reader = r.out.find("ReadPLY completed.");
    const size_t adjacency = r.out.find("Adjacences computing...");
    const size_t table = r.out.find("Metrics, working copy against the original\n");
    ASSERT_NE(reader, std::string::npos) << r.out;
    ASSERT_NE(adjacency, std::string::npos);
    ASSERT_NE(table, std::string::npos);
    // The positions in the output stand for time: reading comes first, then adjacency, then the
    // table.
    EXPECT_LT(reader, adjacency);
    EXPECT_LT(adjacency, table);
    // The search starts at the table, so a similar line in the report above it cannot satisfy the
    // check.
    EXPECT_NE(r.out.find("  faces compared        : 108 of 108\n", table), std::string::npos) << r.out;
    // Noise and smoothing move the points: no zero displacement.
    EXPECT_EQ(r.out.find("displacement, max     : 0.000000e+00", table), std::string::npos) << r.out;

    // The same without --quiet and with it: only the report differs.
    const RunResult quiet = RunBatch({cube, "--noise", "0.02", "--median", "2", "--metrics", "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // The quiet output must equal everything from the table's title to the end. This holds only if
    // the noise is the same in both runs, so it also checks that a run can be repeated.
    EXPECT_EQ(quiet.out, r.out.substr(table));
}

// The same operations run twice, once with a pseudo-terminal as standard error and once with a
// file. Only the first may show progress.
TEST_F(BatchProgram, ProgressOnlyOnATerminal)
{
    batchtest::RunOptions terminal;
    terminal.stderrIsTerminal = true;
    const RunResult tty = RunBatch({cube, "-q", "--median", "3", "--laplacian", "2"}, terminal);
    ASSERT_EQ(tty.status, 0) << tty.err;
    // Looks for the last pass of each filter, which shows that the count reached its total.
    EXPECT_NE(tty.err.find("median pass 3 of 3, "), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find("Laplacian pass 2 of 2, "), std::string::npos) << tty.err;
    EXPECT_NE(tty.err.find(" s"), std::string::npos) << tty.err;

    const RunResult file = RunBatch({cube, "-q", "--median", "3", "--laplacian", "2"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.err, "");
}

// The progress line names the pass by the table: "Taubin pass 1 of 1".
TEST_F(BatchProgram, ProgressNamesTheNewFilters)
{
    batchtest::RunOptions terminal;
    terminal.stderrIsTerminal = true;
    // Different pass counts per filter make sure that each line carries its own total and not that
    // of a neighbour.
    const RunResult tty = RunBatch({cube, "-q", "--mean", "2", "--taubin", "1", "--bilateral", "3"}, terminal);
    ASSERT_EQ(tty.status, 0) << tty.err;
    for (const char* line : {"mean pass 2 of 2, ", "Taubin pass 1 of 1, ", "bilateral pass 3 of 3, "})
        EXPECT_NE(tty.err.find(line), std::string::npos) << line << " in " << tty.err;
}

// A value out of its range is a usage error that names the range.
TEST_F(BatchProgram, ValuesOutOfRangeGiveStatus2)
{
    // The value -2 is a valid number but lies below the lower bound of -1, so the refusal comes
    // from the range and not from the parsing.
    const RunResult r = RunBatch({cube, "--taubin", "3", "--mu", "-2", "--metrics"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "torvane-batch: --mu needs a step fraction from -1 to 0, got '-2' (see torvane-batch --help)\n");
}

// The README's rows, as the hidden option prints them.
TEST_F(BatchProgram, OperationsMarkdownIsTheTable)
{
    // Compared with the text of the function linked into this test, so the option must print that
    // table and nothing around it.
    const RunResult r = RunBatch({"--operations-markdown"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, BatchOperationsMarkdown());
    // Fixes the heading and the first row literally, which the comparison above cannot do, as both
    // of its sides come from the same function.
    EXPECT_EQ(r.out.rfind("| operation | effect (viewer key) |\n|---|---|\n| `--noise AMP` |", 0), 0u) << r.out;
}

// --plain runs every operation by its plain path: the same file, byte for
// byte, as the default run, on a mesh in the order real files have and on
// one of quads. Each run starts from noise, so that every filter has
// something to smooth, and is checked to have changed it.
class PlainPaths : public testing::Test {
protected:
    // Writes the noisy mesh once as the reference, then runs each operation on the same noisy
    // start with and without --plain and compares the files.
    void Check(const std::string& input)
    {
        const std::vector<std::string> start = {input, "-q", "--noise", "0.01"};
        const std::string before = dir.Path("before.ply");
        std::vector<std::string> args = start;
        args.insert(args.end(), {"-o", before});
        ASSERT_EQ(RunBatch(args).status, 0);
        const std::string noisy = batchtest::ReadFile(before);
        // Walks the program's own table, so an operation added there is covered without a change
        // here.
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(op.name);
            std::vector<std::string> operation = {op.flag};
            // An operation counted in passes gets 3, one that takes a number gets 0.25, and the
            // rest are given as a bare flag.
            if (op.inPasses) operation.push_back("3");
            else if (op.FlagValue()) operation.push_back("0.25");
            std::string files[2];
            // Index 0 is the default path and index 1 the plain one; the two command lines differ
            // only in the file name and the added --plain.
            for (int plain = 0; plain < 2; ++plain) {
                files[plain] = dir.Path(plain ? "plain.ply" : "fast.ply");
                std::vector<std::string> run = start;
                run.insert(run.end(), operation.begin(), operation.end());
                run.insert(run.end(), {"-o", files[plain]});
                if (plain) run.push_back("--plain");
                const RunResult r = RunBatch(run);
                ASSERT_EQ(r.status, 0) << r.err;
            }
            const std::string fast = batchtest::ReadFile(files[0]);
            // A missing file reads as an empty string, and two of those would compare equal below.
            EXPECT_FALSE(fast.empty());
            // Written as a plain comparison so that a failure does not print two whole binary
            // files.
            EXPECT_TRUE(fast == batchtest::ReadFile(files[1])) << "--plain gives other bytes";
            EXPECT_FALSE(fast == noisy) << "the operation changed nothing";
        }
    }

    batchtest::TempDir dir;
};

TEST_F(PlainPaths, ShuffledTorus)
{
    const std::string path = dir.Path("torus.ply");
    ASSERT_TRUE(shapes::Write(shapes::Shuffled(shapes::TorusWithFaces(30000), 5), path.c_str(),
                              PlyWriteFormat::BinaryLittleEndian));
    Check(path);
}

TEST_F(PlainPaths, QuadTorus)
{
    // The torus's cells as quads (its triangles come in pairs a b c, a c d),
    // in shuffled order.
    const shapes::Shape torus = shapes::Torus(60, 30);
    std::vector<std::string> quads;
    // Six indices make one pair of triangles, a b c a c d, so positions 0, 1, 2 and 5 are the
    // corners a, b, c and d of the quad. The bound t + 5 keeps an incomplete pair from being read.
    for (size_t t = 0; t + 5 < torus.tri.size(); t += 6)
        quads.push_back("4 " + std::to_string(torus.tri[t]) + " " + std::to_string(torus.tri[t + 1]) + " " +
                        std::to_string(torus.tri[t + 2]) + " " + std::to_string(torus.tri[t + 5]) + "\n");
    // The fixed seed gives the same face order on each run with the same standard library.
    std::mt19937 rng(9);
    std::shuffle(quads.begin(), quads.end(), rng);
    // The counts in the header must match the lines appended below, points first and then faces,
    // because PLY data follows the order of its declarations.
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(torus.Points()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(quads.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    char point[96];
    for (int i = 0; i < torus.Points(); ++i) {
        // Nine digits keep the float's value in text. The third coordinate is stretched by 1.2, so
        // the shape is no longer the plain torus of the other test.
        std::snprintf(point, sizeof point, "%.9g %.9g %.9g\n", torus.xyz[3 * i], torus.xyz[3 * i + 1],
                      1.2 * torus.xyz[3 * i + 2]);
        ply += point;
    }
    for (const std::string& q : quads) ply += q;
    const std::string path = dir.Path("quads.ply");
    batchtest::WriteText(path, ply);
    Check(path);
}

} // namespace
