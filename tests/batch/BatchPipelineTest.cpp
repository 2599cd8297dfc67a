// The batch pipeline against the viewer's own start-up and keys, and the
// program's -o output against both the pipeline and the reader.
#include "batch/BatchPipeline.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "app/Viewer.h"
#include "batch/BatchOptions.h"
#include "measure/EdgeLength.h"
#include "tests/support/Shapes.h"
#include "mesh/MeshPipeline.h"
#include "mesh/NoiseRandom.h"
#include "ply/readPLY.h"
#include "ply/writePLY.h"

namespace {

using batchtest::InChild;
using batchtest::RunBatch;
using batchtest::Snapshot;

// A viewer key: a character for GestionClavier, or a GLUT special-key code
// for GestionClavierSpe.
struct Key {
    // Picks the callback: true sends the code to GestionClavierSpe, false to GestionClavier.
    bool special;
    int code;
};

// Turns a string into one plain key per character, in order. The cast keeps a character above 127
// positive, as GLUT passes its keys as unsigned char.
std::vector<Key> Keys(const char* chars)
{
    std::vector<Key> keys;
    for (const char* c = chars; *c; ++c) keys.push_back({false, static_cast<unsigned char>(*c)});
    return keys;
}

const Key kF4 = {true, 4};  // flip both meshes' normals
const Key kF5 = {true, 5};  // normalise the working copy

// Nine significant digits are enough for a float to come back from text with the same bits, so the
// amplitude the program parses is exactly the one the keys reached.
std::string FloatArg(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// One run told twice. The keys and the arguments must describe the same operations in the same
// order, because the tests compare results bit by bit.
struct Sequence {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::string> args;  // the same operations for torvane-batch
};

std::vector<Sequence> Sequences()
{
    // fBruit after two '+' and after one '-' more, in the viewer's own steps.
    float up = 0.02f;
    // Each addition rounds to float, so two steps can end on other bits than the literal 0.022f.
    up += 0.001f;
    up += 0.001f;
    float down = up;
    // Stepped down from the raised value, not written as 0.021f, so that it carries the same
    // rounding as the viewer's amplitude.
    down -= 0.001f;

    // The presses are two '+', noise, flip, one median pass, normalise, one '-', noise again and
    // one Laplacian pass. The matching arguments give --noise twice, first with the raised
    // amplitude and then with the lowered one.
    std::vector<Key> mixed = Keys("++b");
    mixed.push_back(kF4);
    mixed.push_back({false, 'f'});
    mixed.push_back(kF5);
    for (Key k : Keys("-bl")) mixed.push_back(k);

    // Repeated presses become one flag with a count: "fff" is --median 3 and "wwll" is --weighted
    // 2 --laplacian 2.
    return {
        {"noise then three median passes", Keys("bfff"), {"--noise", "0.02", "--median", "3"}},
        {"weighted and Laplacian", Keys("bwwll"),
         {"--noise", "0.02", "--weighted", "2", "--laplacian", "2"}},
        {"amplitude steps, flip, normalise", mixed,
         {"--noise", FloatArg(up), "--flip", "--median", "1", "--normalise", "--noise", FloatArg(down),
          "--laplacian", "1", "--lambda", "0.1"}},
        {"Gaussian noise and the baselines", Keys("gmttngb"),
         {"--noise-gauss", "0.3", "--mean", "1", "--taubin", "2", "--lambda", "0.5", "--mu", "-0.53", "--bilateral",
          "1", "--sigma-s", "0.35", "--noise-gauss", "0.3", "--noise-dir", "normal", "--noise", "0.02"}},
    };
}

// Compares with memcmp, so 0 and -0 count as different and equal NaN patterns as the same. It
// stops at the first difference, which keeps a failure on a large mesh down to one message.
void ExpectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    // A snapshot starts with two counts, so more than two floats means that mesh data follows. The
    // check also stops two empty results of failed children from passing as equal.
    ASSERT_GT(a.size(), 2u) << what;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            ADD_FAILURE() << what << ": first difference at float " << i << ": " << a[i] << " vs " << b[i];
            return;
        }
}

// Gives each test its own folder with a freshly written cube. PipelineResult supplies the
// reference that the tests hold against the viewer's keys and against the program.
class BatchPipeline : public testing::Test {
protected:
    void SetUp() override
    {
        path = dir.Path("cube.ply");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // missing cube.
        ASSERT_TRUE(shapes::Write(shapes::Cube(4), path.c_str(), PlyWriteFormat::BinaryLittleEndian));
    }

    // The pipeline's result for the arguments, from the generator's start state.
    std::vector<float> PipelineResult(const std::vector<std::string>& args)
    {
        // Laid out like a real command line, program name first and input second. The pointers
        // borrow from path and args, which both outlive the parsing.
        std::vector<const char*> argv = {"torvane-batch", path.c_str()};
        for (const std::string& a : args) argv.push_back(a.c_str());
        BatchOptions options;
        std::string error;
        EXPECT_TRUE(ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &options, &error)) << error;
        // The child gets a copy of the process, so reseeding the generator here leaves the
        // parent's state alone.
        return InChild([&] {
            NoiseRandom() = CNoiseRandom();
            CMeshAdjacent original;
            // Loaded into one mesh and then assigned to another, so the steps run on a copy made
            // by assignment and the loaded mesh stays as it was.
            LoadAsViewer(&original, options.input.c_str());
            CMeshAdjacent working;
            working = original;
            for (const BatchStep& step : options.steps) ApplyStep(&working, step);
            return Snapshot(working);
        });
    }

    batchtest::TempDir dir;
    std::string path;
};

TEST_F(BatchPipeline, SameMeshAsTheViewerKeys)
{
    for (const Sequence& seq : Sequences()) {
        SCOPED_TRACE(seq.name);
        // A child for each sequence also undoes what the keys change, such as the amplitude after
        // '+', so the next sequence starts from the viewer's initial state.
        const std::vector<float> viewer = InChild([&] {
            NoiseRandom() = CNoiseRandom();
            myCreate(path.c_str());
            for (const Key& k : seq.keys) {
                // The two zeros stand where GLUT would pass the mouse position.
                if (k.special) GestionClavierSpe(k.code, 0, 0);
                else GestionClavier(static_cast<unsigned char>(k.code), 0, 0);
            }
            return Snapshot(meshbruite);
        });
        ExpectSameBits(viewer, PipelineResult(seq.args), "viewer against pipeline");
    }
}

TEST_F(BatchPipeline, ProgramOutputIsThePipelineResult)
{
    for (const Sequence& seq : Sequences()) {
        SCOPED_TRACE(seq.name);
        const std::vector<float> expected = PipelineResult(seq.args);
        // InChild returns an empty vector on failure, so the size is checked before expected[0] is
        // read.
        ASSERT_GT(expected.size(), 2u);
        // The snapshot stores the count as a float, which is exact for whole numbers up to 2^24.
        const int nPoints = static_cast<int>(expected[0]);

        const std::string out = dir.Path("out.ply");
        std::vector<std::string> args = {path, "-o", out, "--unit-sphere", "--quiet"};
        args.insert(args.end(), seq.args.begin(), seq.args.end());
        const batchtest::RunResult r = RunBatch(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");

        batchtest::PlyData written;
        ASSERT_TRUE(batchtest::ReadWrittenBinary(out, &written));
        // Skips the two counts and takes six floats per point. With 100 points that is elements 2
        // to 601; the face normals behind them are left out, as the file holds none.
        const std::vector<float> positionsAndNormals(expected.begin() + 2, expected.begin() + 2 + 6 * nPoints);
        ExpectSameBits(written.vertices, positionsAndNormals, "program against pipeline");

        // Faces as read: the shape's own corners.
        const shapes::Shape cube = shapes::Cube(4);
        // Must be fatal, since the loop below indexes written.faces by the shape's face count.
        ASSERT_EQ(written.faces.size(), static_cast<size_t>(cube.Faces()));
        for (int f = 0; f < cube.Faces(); ++f)
            ASSERT_EQ(written.faces[f], std::vector<uint32_t>(cube.tri.begin() + 3 * f, cube.tri.begin() + 3 * f + 3))
                << "face " << f;
    }
}

// What the reader gives back for a file: positions, normals, corners.
struct ReadBack {
    int nPoints = 0, nFaces = 0;
    std::vector<float> vertices;
    std::vector<std::vector<uint32_t>> faces;
};

// Copies the reader's arrays into vectors and frees them, so callers own plain values and need no
// cleanup.
ReadBack Read(const std::string& path)
{
    ReadBack r;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    const uint8_t mask = ReadPly(path.c_str(), &r.nPoints, &points, &r.nFaces, &faces);
    EXPECT_EQ(mask & 0x03, 0x03) << "coordinates and normals declared";
    EXPECT_TRUE(mask & 0x40) << "coherent";
    for (int i = 0; i < r.nPoints; ++i)
        r.vertices.insert(r.vertices.end(), {points[i].x, points[i].y, points[i].z, points[i].nx,
                                             points[i].ny, points[i].nz});
    // Takes nVertex corners from each face, so polygons keep their own size.
    for (int i = 0; i < r.nFaces; ++i) r.faces.emplace_back(faces[i].pVertex, faces[i].pVertex + faces[i].nVertex);
    PLY_FreeArrays(r.nFaces, points, faces);
    return r;
}

TEST_F(BatchPipeline, WrittenFilesReadBackWithTheSameValues)
{
    // A smoothed torus: curved everywhere, so no coordinate is a round number.
    const std::string torus = dir.Path("torus.ply");
    ASSERT_TRUE(shapes::Write(shapes::Torus(20, 10), torus.c_str(), PlyWriteFormat::Ascii));
    CMeshAdjacent original;
    LoadAsViewer(&original, torus.c_str());
    CMeshAdjacent working;
    working = original;
    // The program run below gives no --lambda, so its bytes match only while 0.1 is also the
    // default for --laplacian.
    ApplyStep(&working, batchtest::Step("laplacian", 3, {0.1f}));
    ApplyStep(&working, batchtest::Step("median", 2));
    const std::vector<float> expected = Snapshot(working);
    const std::vector<float> vertices(expected.begin() + 2, expected.begin() + 2 + 6 * working.nPoints);

    struct Form {
        const char* name;
        PlyWriteFormat format;
        std::vector<std::string> programArgs;
    };
    // The big endian row needs no program arguments, because that form is written only by the
    // direct call.
    const Form forms[] = {
        {"binary little endian", PlyWriteFormat::BinaryLittleEndian, {}},
        {"ascii", PlyWriteFormat::Ascii, {"--ascii"}},
        {"binary big endian", PlyWriteFormat::BinaryBigEndian, {}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string direct = dir.Path("direct.ply");
        ASSERT_TRUE(PLY_WritePly(direct.c_str(), working.nPoints, working.pPoints, working.nFaces,
                                 working.pFaces, form.format, true));
        std::vector<std::string> outputs = {direct};
        if (form.format != PlyWriteFormat::BinaryBigEndian) {
            // The same through the program, which writes little endian or text.
            const std::string viaProgram = dir.Path("program.ply");
            std::vector<std::string> args = {torus, "-q", "--laplacian", "3", "--median", "2", "-o", viaProgram,
                                             "--unit-sphere"};
            args.insert(args.end(), form.programArgs.begin(), form.programArgs.end());
            const batchtest::RunResult r = RunBatch(args);
            ASSERT_EQ(r.status, 0) << r.err;
            // Comparing whole files also covers the header and the number formatting, which the
            // values read back would not show.
            EXPECT_EQ(batchtest::ReadFile(viaProgram), batchtest::ReadFile(direct));
            outputs.push_back(viaProgram);
        }
        for (const std::string& file : outputs) {
            const ReadBack back = Read(file);
            ASSERT_EQ(back.nPoints, working.nPoints);
            ASSERT_EQ(back.nFaces, working.nFaces);
            ExpectSameBits(back.vertices, vertices, "read back");
            for (int f = 0; f < working.nFaces; ++f)
                ASSERT_EQ(back.faces[f], std::vector<uint32_t>(working.pFaces[f].pVertex,
                                                               working.pFaces[f].pVertex + working.pFaces[f].nVertex));
        }
    }
}

} // namespace

namespace {

// --noise-edge K is --noise with K times the mean edge length of the
// working copy, and says which amplitude that was.
TEST_F(BatchPipeline, NoisePerEdgeLengthIsThatAmplitude)
{
    // InChild carries only floats, so the edge length is narrowed to one. If the child fails,
    // at(0) throws on the empty vector and the test ends there.
    const float edge = InChild([&] {
        CMeshAdjacent m;
        LoadAsViewer(&m, path.c_str());
        return std::vector<float>{static_cast<float>(MeanEdgeLength(m))};
    }).at(0);
    const std::string perEdge = dir.Path("edge.ply"), absolute = dir.Path("abs.ply");
    // Run without -q, because the amplitude is read from the report on standard output.
    const batchtest::RunResult r = RunBatch({path, "--noise-edge", "0.5", "--median", "2", "-o", perEdge});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tag = "Noise amplitude        : ";
    const size_t at = r.out.find(tag);
    ASSERT_NE(at, std::string::npos) << r.out;
    float amplitude = 0.0f, factor = 0.0f;
    double printedEdge = 0.0;
    // Text such as "0.05 (0.5 x mean edge length 0.1" fills all three fields, and sscanf then
    // returns 3.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size(), "%g (%g x mean edge length %lg)", &amplitude, &factor,
                          &printedEdge),
              3)
        << r.out.substr(at);
    // 0.5 has an exact binary form, so plain equality holds here; the edge length went through
    // decimal text and float rounding and needs a tolerance.
    EXPECT_EQ(factor, 0.5f);
    EXPECT_NEAR(printedEdge, edge, edge * 1e-6);
    EXPECT_FLOAT_EQ(amplitude, static_cast<float>(0.5 * printedEdge));

    const batchtest::RunResult a =
        RunBatch({path, "-q", "--noise", FloatArg(amplitude), "--median", "2", "-o", absolute});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(batchtest::ReadFile(perEdge), batchtest::ReadFile(absolute));
    // ReadFile gives an empty string for a missing file, so two missing outputs would otherwise
    // compare equal.
    EXPECT_NE(batchtest::ReadFile(perEdge), "");
}

} // namespace
