// torvane::Mesh gives what torvane-batch gives for the same operations, bit
// for bit, and turns every fatal path into a torvane::Error.
#include <torvane/torvane.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The folder macro expands to a string literal and is joined to the path at compile time, so the
// build has to define it with its quotes.
const std::string kCube = TORVANE_SOURCE_DIR "/examples/cube.ply";
const std::string kTorus = TORVANE_SOURCE_DIR "/examples/torus.ply";

// The process id keeps test processes that run side by side out of each other's folder. The path
// is built without touching the disk, so RemoveFolder can ask for it too.
std::string FolderPath() { return testing::TempDir() + "torvane_lib_" + std::to_string(getpid()); }

std::string Folder()
{
    // The lambda runs on the first call only, so the folder is made once, and a process whose
    // tests write no files makes none.
    static const std::string dir = [] {
        const std::string d = FolderPath();
        mkdir(d.c_str(), 0700);
        return d + "/";
    }();
    return dir;
}

// ctest runs each test as a process of its own: each would leave a folder.
class RemoveFolder : public testing::Environment {
public:
    // Runs once after the last test. It asks FolderPath() and not Folder(), which would create the
    // folder just to delete it.
    void TearDown() override
    {
        // With an error code remove_all does not throw, and a folder that was never made is no
        // error.
        std::error_code ignored;
        std::filesystem::remove_all(FolderPath(), ignored);
    }
};
// Registered while globals are initialised, hence before the tests run. googletest takes ownership
// of the object, so nothing here deletes it.
testing::Environment* const kRemoveFolder = testing::AddGlobalTestEnvironment(new RemoveFolder);

// Puts a test input into the folder and returns its full path. Binary mode and the string's own
// length let line ends and zero bytes through as given.
std::string Write(const std::string& name, const std::string& bytes)
{
    const std::string path = Folder() + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a caller opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The whole file as bytes. A file that cannot be opened gives an empty string and no error, so a
// comparison of two files says something only if one is known to have content.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// torvane-batch's standard output and status for args.
int RunBatch(const std::string& args, std::string* out)
{
    // popen gives the line to a shell, which splits args at spaces; paths passed in must therefore
    // hold no spaces or shell characters.
    const std::string command = std::string(TORVANE_BATCH_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    // pclose returns a wait status, not the exit code. A batch ended by a signal gives -1, as does
    // a popen that fails, and neither can pass for the 0 the tests expect.
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One job told twice: options for the batch, apply and save for the library. Both must name the
// same operations in the same order with the same values, or the files differ for no fault of the
// library.
struct SameBitsCase {
    const char* name;
    const char* input;     // under examples/
    const char* options;   // torvane-batch's operations and output options
    const char* output;    // extension of -o
    std::function<void(torvane::Mesh&)> apply;
    // The first flag goes with --ascii and the second with --unit-sphere, as the last two rows
    // show. These options change only how the mesh is written, so apply leaves them out.
    torvane::SaveOptions save;
};

// Values left out on both sides are compared as well: gauss_bilateral names no direction and no
// seed, so the library's defaults have to be the batch's. The row with two noises checks that the
// second one follows the first as it does in the batch.
const SameBitsCase kSameBits[] = {
    {"median", "cube.ply", "--median 3", "ply", [](torvane::Mesh& m) { m.Median(3); }, {}},
    {"noise_weighted", "cube.ply", "--noise 0.02 --weighted 2", "ply",
     [](torvane::Mesh& m) { m.Noise(0.02f).Weighted(2); }, {}},
    {"two_noises_draw_on", "torus.ply", "--noise 0.02 --noise 0.01 --median 1", "obj",
     [](torvane::Mesh& m) { m.Noise(0.02f).Noise(0.01f).Median(1); }, {}},
    {"noise_edge_laplacian", "torus.ply", "--noise-edge 0.5 --laplacian 4 --lambda 0.3", "off",
     [](torvane::Mesh& m) { m.NoiseEdge(0.5f).Laplacian(4, 0.3f); }, {}},
    {"gauss_bilateral", "cube.ply", "--noise-gauss 0.3 --bilateral 2 --sigma-s 0.5", "ply",
     [](torvane::Mesh& m) { m.GaussNoise(0.3f).Bilateral(2, 0.5f); }, {}},
    {"gauss_random_seeded", "cube.ply", "--noise-gauss 0.2 --noise-dir random --impulsive 0.5 --seed 7 --mean 2",
     "ply", [](torvane::Mesh& m) { m.GaussNoise(0.2f, torvane::NoiseDirection::Random, 0.5f, true, 7).Mean(2); },
     {}},
    {"taubin_ascii", "torus.ply", "--noise 0.03 --taubin 3 --lambda 0.4 --mu -0.45 --ascii", "ply",
     [](torvane::Mesh& m) { m.Noise(0.03f).Taubin(3, 0.4f, -0.45f); }, {true, false}},
    {"flip_normalise_unit_sphere", "cube.ply", "--noise 0.05 --flip --normalise --unit-sphere", "ply",
     [](torvane::Mesh& m) { m.Noise(0.05f).Flip().Normalise(); }, {false, true}},
};

class SameBits : public testing::TestWithParam<SameBitsCase> {};

// The batch does load, operations, save and metrics in one run; the library then repeats the steps
// from the same input file. The unchanged input is the ground truth for both.
TEST_P(SameBits, SavedFileAndMetricsEqualTheBatch)
{
    const SameBitsCase& c = GetParam();
    const std::string input = std::string(TORVANE_SOURCE_DIR "/examples/") + c.input;
    const std::string batchOut = Folder() + c.name + "_batch." + c.output;
    const std::string libOut = Folder() + c.name + "_lib." + c.output;
    std::string json;
    // Standard output has to carry the metrics alone, because json is compared as a whole below.
    ASSERT_EQ(RunBatch(input + " -q " + c.options + " -o " + batchOut + " --metrics=json --ground-truth " + input,
                       &json),
              0);

    torvane::Mesh mesh = torvane::Mesh::Load(input);
    c.apply(mesh);
    mesh.Save(libOut, c.save);
    // Set before Metrics() is asked, since the batch's metrics were made with a ground truth as
    // well.
    mesh.SetGroundTruth(input);
    const std::string batchFile = Read(batchOut);
    // Two files that could not be read would both be empty and compare equal, so the batch's must
    // have content first.
    ASSERT_FALSE(batchFile.empty());
    // A plain == inside EXPECT_TRUE keeps a failure from printing two whole mesh files.
    EXPECT_TRUE(Read(libOut) == batchFile) << "the saved files differ";
    EXPECT_EQ(mesh.Metrics(), json);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The test also builds its file names from them.
INSTANTIATE_TEST_SUITE_P(Operations, SameBits, testing::ValuesIn(kSameBits),
                         [](const testing::TestParamInfo<SameBitsCase>& i) { return std::string(i.param.name); });

// One value of a --errors CSV line "element,index,value".
std::vector<double> ErrorsColumn(const std::string& csv, const std::string& element)
{
    // Values are kept in row order and the index column is not read, so entry i is the i-th row of
    // that element. For "face", the row "face,1,12.5" adds 12.5.
    std::vector<double> values;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        // The comma belongs to the match, so a longer word that starts with the element's name
        // does not count. The heading line drops out here too.
        if (line.compare(0, element.size() + 1, element + ",") != 0) continue;
        // strtod also reads "nan", which stands for an element without a value.
        values.push_back(std::strtod(line.substr(line.rfind(',') + 1).c_str(), nullptr));
    }
    return values;
}

// Exact equality, except that two NaNs at the same place count as equal; with == alone a face
// without an angle would fail against itself.
bool SameDoubles(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

// Takes the batch's CSV as the reference for the vectors Errors() returns. Exact comparison works
// because the text carries enough digits to read back the same doubles.
TEST(LibraryErrors, PerElementErrorsAreTheBatchsErrorsFile)
{
    const std::string csv = Folder() + "errors.csv";
    std::string out;
    ASSERT_EQ(RunBatch(kTorus + " -q --noise-gauss 0.3 --median 2 --ground-truth " + kTorus + " --errors " + csv, &out),
              0);
    const std::string text = Read(csv);
    const std::vector<double> faces = ErrorsColumn(text, "face");
    const std::vector<double> points = ErrorsColumn(text, "point");

    torvane::Mesh mesh = torvane::Mesh::Load(kTorus);
    // Errors() needs a ground truth. The call comes before SetGroundTruth on purpose, and the mesh
    // must still be usable after the throw.
    EXPECT_THROW(mesh.Errors(), torvane::Error) << "no ground truth yet";
    mesh.GaussNoise(0.3f).Median(2);
    mesh.SetGroundTruth(kTorus);
    const torvane::Errors errors = mesh.Errors();
    // The counts are asserted first, so that a CSV with missing rows is reported as such and not
    // as differing values.
    ASSERT_EQ(faces.size(), static_cast<size_t>(mesh.FaceCount()));
    ASSERT_EQ(points.size(), static_cast<size_t>(mesh.PointCount()));
    EXPECT_TRUE(SameDoubles(errors.faceAngleDeg, faces));
    EXPECT_TRUE(SameDoubles(errors.pointDistance, points));
    // Without this, two vectors of zeros would pass as equal. A NaN in either face would fail here
    // as well.
    EXPECT_GT(errors.faceAngleDeg[0] + errors.faceAngleDeg[1], 0.0) << "noise leaves angles";
}

// A quad and a triangle: mixed polygons in the file's order.
const char kHouseOff[] = "OFF\n5 2 0\n0 0 0\n2 0 0\n2 2 0\n0 2 0\n1 3 0.5\n4 0 1 2 3\n3 3 2 4\n";

// Builds one mesh from memory and one from an OFF file, then demands equal corners, equal files
// after the same operations and equal metrics.
TEST(LibraryArrays, FromArraysIsLoadingTheSameMeshFromAFile)
{
    const std::string off = Write("house.off", kHouseOff);
    const std::vector<float> xyz = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 1, 3, 0.5f};
    torvane::Mesh fromArrays = torvane::Mesh::FromArrays(xyz, {{0, 1, 2, 3}, {3, 2, 4}});
    torvane::Mesh loaded = torvane::Mesh::Load(off);
    // Fatal checks, since the loops below index two faces and their corners.
    ASSERT_EQ(fromArrays.PointCount(), 5);
    ASSERT_EQ(fromArrays.FaceCount(), 2);
    EXPECT_EQ(fromArrays.FaceSize(0), 4);
    EXPECT_EQ(fromArrays.FaceSize(1), 3);
    // Face f is face f of the arrays, its corners as the file's reader leaves them.
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < fromArrays.FaceSize(f); ++c)
            EXPECT_EQ(fromArrays.FaceCorners(f)[c], loaded.FaceCorners(f)[c]) << f << " " << c;
    // Sorted, the corners are compared as a set: {3, 2, 4} becomes {2, 3, 4}, whichever corner the
    // stored list begins with.
    std::vector<uint32_t> triangle(fromArrays.FaceCorners(1), fromArrays.FaceCorners(1) + 3);
    std::sort(triangle.begin(), triangle.end());
    EXPECT_EQ(triangle, (std::vector<uint32_t>{2, 3, 4}));

    // Noise followed by a filter makes the result depend on points, faces and random draws
    // together, so a difference in any of them shows in the saved bytes.
    fromArrays.Noise(0.1f).Laplacian(2);
    loaded.Noise(0.1f).Laplacian(2);
    fromArrays.Save(Folder() + "house_arrays.ply");
    loaded.Save(Folder() + "house_file.ply");
    EXPECT_TRUE(Read(Folder() + "house_arrays.ply") == Read(Folder() + "house_file.ply"));
    EXPECT_EQ(fromArrays.Metrics(), loaded.Metrics());

    // The working copy lies in the unit sphere; the input's units come back.
    const std::vector<float> back = torvane::Mesh::FromArrays(xyz, {{0, 1, 2, 3}, {3, 2, 4}}).PositionsInInputUnits();
    ASSERT_EQ(back.size(), xyz.size());
    // Going to the unit sphere and back rounds, so the match is near and not exact.
    for (size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(back[i], xyz[i], 1e-6) << i;
    // These positions have been through the noise and the filter above, which is why the bounds
    // below leave room and do not ask for a radius of exactly 1.
    const float* p = loaded.Positions();
    double farthest = 0.0;
    for (int i = 0; i < loaded.PointCount(); ++i) {
        // The stride counts floats, not bytes, because p is a float pointer.
        const float* q = p + i * torvane::Mesh::kPointStride;
        farthest = std::fmax(farthest, std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]));
    }
    EXPECT_LT(farthest, 1.0001);
    // The lower bound catches positions that have shrunk towards the centre, which the upper bound
    // alone would accept.
    EXPECT_GT(farthest, 0.5);
}

// Saves the positions, moves them with noise and puts them back; the metrics must then report no
// change at all.
TEST(LibraryArrays, SetPointsReplacesThePositionsAndTheNormals)
{
    torvane::Mesh mesh = torvane::Mesh::Load(kCube);
    const size_t n = static_cast<size_t>(mesh.PointCount());
    std::vector<float> clean(3 * n);
    // Positions() steps by kPointStride per point while SetPoints takes three floats per point
    // without gaps, so the copy closes them up.
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) clean[3 * i + k] = mesh.Positions()[i * torvane::Mesh::kPointStride + k];
    mesh.Noise(0.05f);
    // The comma in the pattern makes it match the value 0 only, not 0.01. A missing key would pass
    // here too, but the check after SetPoints requires the key to be present.
    EXPECT_EQ(mesh.Metrics().find("\"displacement_rms\":0,"), std::string::npos) << "the noise moved nothing";
    mesh.SetPoints(clean.data(), clean.size());
    // Back on the original's positions: nothing moved, every face as it was.
    const std::string metrics = mesh.Metrics();
    EXPECT_NE(metrics.find("\"displacement_rms\":0,"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\"normal_angle_max_deg\":0,"), std::string::npos) << metrics;
    // One point short: the size has to be three times the point count, and anything else is
    // refused.
    EXPECT_THROW(mesh.SetPoints(clean.data(), clean.size() - 3), torvane::Error);
}

// A copy has to take the state of the random draws along with the mesh. The noise before the copy
// moves that state on, so a copy that started its draws afresh would give another file than its
// source.
TEST(LibraryCopies, ACopyIsIndependentAndDrawsWhatTheSourceWould)
{
    torvane::Mesh a = torvane::Mesh::Load(kCube);
    a.GaussNoise(0.1f);
    torvane::Mesh b = a;
    a.GaussNoise(0.2f).Median(1);
    b.GaussNoise(0.2f).Median(1);
    a.Save(Folder() + "copy_a.ply");
    b.Save(Folder() + "copy_b.ply");
    EXPECT_TRUE(Read(Folder() + "copy_a.ply") == Read(Folder() + "copy_b.ply"));
    // Filtering the copy leaves the source alone.
    torvane::Mesh c = a;
    c.Laplacian(5);
    // Shows that the filter did change the copy; otherwise the unchanged source below would prove
    // nothing.
    EXPECT_NE(c.Metrics(), a.Metrics());
    // The second save of a must repeat the first byte for byte, which also shows that Save and
    // Metrics leave the mesh as it is.
    a.Save(Folder() + "copy_a2.ply");
    EXPECT_TRUE(Read(Folder() + "copy_a2.ply") == Read(Folder() + "copy_a.ply"));
}

// Runs both jobs in turn and then at the same time. State shared between meshes, such as one
// common random generator, could show up as differing files.
TEST(LibraryThreads, TwoMeshesOnTwoThreadsGiveTheSequentialBits)
{
    // Captures nothing and builds its mesh inside, so the two threads share only what the library
    // itself shares.
    auto run = [](const std::string& input, const std::string& out) {
        torvane::Mesh m = torvane::Mesh::Load(input);
        m.Noise(0.02f).Median(3).Bilateral(2);
        m.Save(out);
    };
    run(kCube, Folder() + "seq_cube.ply");
    run(kTorus, Folder() + "seq_torus.ply");
    std::thread t1(run, kCube, Folder() + "par_cube.ply");
    std::thread t2(run, kTorus, Folder() + "par_torus.ply");
    // Both threads must have ended before the files are read, and a std::thread destroyed without
    // a join ends the process.
    t1.join();
    t2.join();
    EXPECT_TRUE(Read(Folder() + "seq_cube.ply") == Read(Folder() + "par_cube.ply"));
    EXPECT_TRUE(Read(Folder() + "seq_torus.ply") == Read(Folder() + "par_torus.ply"));
}

// A call that has to fail, with both parts of the message it must carry.
struct ErrorCase {
    const char* name;
    std::function<void()> run;
    std::string context;
    // Must not be empty. A trailing space marks a beginning only: the rest of the message is then
    // left open.
    std::string detail;
};

// Built when the test runs, because the broken input files have to be written first and their
// paths are part of the expected messages.
std::vector<ErrorCase> ErrorCases()
{
    const std::string badObj = Write("bad.obj", "v 0 0 0\nv 1 0\n");
    const std::string badPly = Write("bad.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float w\n");
    // The length is given because the bytes contain zeros, at which a plain literal would stop: 4
    // + 4 + 4 + 4 = 16. The .ply name shows that the content decides, not the extension.
    const std::string png = Write("picture.ply", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The header is complete, so reading gets as far as the data and stops at the third value of
    // vertex 1, the word "one".
    const std::string shortPly =
        Write("short.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                           "0 0 0\n1 1 one\n3 0 1 0\n");
    const std::string missing = Folder() + "no_such_mesh.obj";
    // Three points, so corners 0 to 2 are valid and 3 is the first that is not.
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The lambdas run after this function has returned, so they hold copies of the paths and
    // arrays; references to the locals would dangle.
    return {
        {"obj_value", [=] { torvane::Mesh::Load(badObj); }, "(ReadOBJ) " + badObj + " line 2",
         "expected 3 numbers after \"v\", found 2"},
        {"ply_header", [=] { torvane::Mesh::Load(badPly); }, "(ReadPly)",
         "invalid PLY header (ScanPlyHeader ERROR : Unexpected end of file in the header)"},
        {"ply_data", [=] { torvane::Mesh::Load(shortPly); }, "(PLY_ReadAsciiPlyData)",
         "vertex 1: value is not a valid float"},
        {"not_a_mesh", [=] { torvane::Mesh::Load(png); }, "(ReadMesh) " + png,
         "not a mesh file (it looks like a PNG image); the readers take PLY, OBJ, OFF and STL"},
        {"missing", [=] { torvane::Mesh::Load(missing); }, "(torvane::Mesh::Load)",
         "cannot open " + missing + ": No such file or directory"},
        {"ground_truth", [=] { torvane::Mesh::Load(kCube).SetGroundTruth(badObj); }, "(ReadOBJ) " + badObj + " line 2",
         "expected 3 numbers after \"v\", found 2"},
        {"corner_range", [=] { torvane::Mesh::FromArrays(tri, {{0, 1, 3}}); }, "(torvane::Mesh::FromArrays)",
         "face 0: corner 3 is not below the point count 3"},
        {"two_corners", [=] { torvane::Mesh::FromArrays(tri, {{0, 1}}); }, "(torvane::Mesh::FromArrays)",
         "face 0: 2 corners, not from 3 to 255"},
        {"nan_point", [=] { torvane::Mesh::FromArrays({0, 0, 0, 1, NAN, 0, 0, 1, 0}, {{0, 1, 2}}); },
         "(torvane::Mesh::FromArrays)", "point 1: coordinate 1 is not finite"},
        {"taubin_range", [] { torvane::Mesh::Load(kCube).Taubin(1, 2.0f); }, "(torvane::Mesh::Taubin)",
         "lambda 2 is not from 0 to 1"},
        {"passes", [] { torvane::Mesh::Load(kCube).Median(-1); }, "(torvane::Mesh::Median)",
         "passes -1 is not from 0 up"},
        {"save_folder", [] { torvane::Mesh::Load(kCube).Save("/nonexistent_folder/x.ply"); }, "(torvane::Mesh::Save)",
         "cannot write /nonexistent_folder/x.ply: "},
    };
}

// Runs each case and checks the context, the detail and the joined text. An exception of another
// type is not caught here and fails the test.
TEST(LibraryErrors, EveryFailureIsAnErrorWithTheProgramsMessage)
{
    for (const ErrorCase& c : ErrorCases()) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            // Reached only if the call returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const torvane::Error& e) {
            EXPECT_EQ(e.Context(), c.context);
            // For save_folder the detail ends in a space, so only that many characters are
            // compared and the reason after them may be anything.
            if (c.detail.back() == ' ')
                EXPECT_EQ(e.Detail().compare(0, c.detail.size(), c.detail), 0) << e.Detail();
            else
                EXPECT_EQ(e.Detail(), c.detail);
            EXPECT_EQ(std::string(e.what()), e.Context() + " : " + e.Detail());
        }
    }
    // The process goes on, and so does the library.
    EXPECT_EQ(torvane::Mesh::Load(kCube).FaceCount(), 6912);
}

TEST(LibraryVersion, IsTheProgramsVersion)
{
    std::string out;
    ASSERT_EQ(RunBatch("--version", &out), 0);
    EXPECT_EQ(out, std::string("torvane-batch ") + torvane::Version() + "\n");
    // The comparison with the program alone would pass if both gave the same wrong version; this
    // one ties them to the build's number.
    EXPECT_STREQ(torvane::Version(), TORVANE_PROJECT_VERSION);
}

} // namespace
