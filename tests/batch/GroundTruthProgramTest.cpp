// torvane-batch as a measuring instrument: the field's files, Gaussian noise
// and measures against a ground truth, through the program itself.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::ReadFile;
using batchtest::RunBatch;
using batchtest::RunResult;
using batchtest::TempDir;
using batchtest::WriteText;

// The value of "key": in a JSON text (the first one), NaN for null; the test
// fails when the key is missing.
double JsonNumber(const std::string& json, const std::string& key)
{
    // The quotes and colon in the tag keep a key from matching inside a longer one:
    // mean_distance_le is not found by asking for distance_le. The value must follow the colon
    // without a space.
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = json.find(tag);
    EXPECT_NE(at, std::string::npos) << key << " in " << json;
    // EXPECT_NE records the failure but lets the function run on, so it has to leave here before
    // npos is used as an offset.
    if (at == std::string::npos) return std::nan("");
    const char* text = json.c_str() + at + tag.size();
    if (std::string(text, 4) == "null") return std::nan("");
    // strtod stops at the comma or brace after the number, so the value needs no cutting out.
    return std::strtod(text, nullptr);
}

std::string GroundTruthObject(const std::string& json)
{
    const std::size_t at = json.find("\"ground_truth\":{");
    EXPECT_NE(at, std::string::npos) << json;
    // The result runs to the end of the text, not to the object's closing brace. That is enough
    // for JsonNumber, which takes the first match: same-named keys before the object are cut off.
    return at == std::string::npos ? "" : json.substr(at);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, and a newline at the end of the text adds no empty line, so
    // size() is the number of lines in a file.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A closed box wound outward, of quads but for a top split in two
// triangles, in every corner form and with relative indices.
const char kPolygonsObj[] =
    "# tube\n"
    "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\n"
    "v 0 0 30\nv 10 0 30\nv 10 10 30\nv 0 10 30\n"
    "vt 0 0\n"
    "f 1 4 3 2\n"
    "f 5/1 6/1 7/1\n"
    "f 5 7 8\n"
    "f 1 2 6 5\n"
    "f 2//1 3//1 7//1 6//1\n"
    "f -5 -1 -2 -6\n"  // 3 8 7 4 ... relative to the 8 points
    "f 4 1 5 8\n";

TEST(GroundTruthProgram, ObjAndOffOutputKeepEveryFacesCornersInOrder)
{
    TempDir dir;
    const std::string in = dir.Path("tube.obj");
    WriteText(in, kPolygonsObj);
    // Corners count from 1, as in OBJ. A relative index r means point 8 + r + 1, so "-5 -1 -2 -6"
    // is 4 8 7 3. The order within a face and between faces must survive, starting corner
    // included.
    const std::vector<std::vector<unsigned>> faces = {{1, 4, 3, 2}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6, 5},
                                                      {2, 3, 7, 6}, {4, 8, 7, 3}, {4, 1, 5, 8}};
    for (const char* name : {"out.obj", "out.OFF"}) {
        const std::string out = dir.Path(name);
        // The Laplacian passes move points but must leave the faces alone, so only the number of
        // points is compared below, not their positions.
        const RunResult r = RunBatch({in, "-q", "--laplacian", "2", "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const bool obj = std::string(name) == "out.obj";
        std::vector<std::vector<unsigned>> written;
        int points = 0;
        const std::vector<std::string> lines = Lines(ReadFile(out));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::istringstream words(lines[i]);
            if (obj) {
                std::string tag;
                words >> tag;
                if (tag == "v") ++points;
                if (tag != "f") continue;
                std::vector<unsigned> face;
                for (unsigned v; words >> v;) face.push_back(v);
                written.push_back(face);
            } else if (i == 1) {
                // The second line of an OFF file holds the counts, points first.
                words >> points;
            } else if (i >= 2 + 8) {
                // Faces start after the header, the counts and the 8 point lines, at index 10.
                unsigned n = 0;
                words >> n;
                std::vector<unsigned> face;
                // OFF counts corners from 0; adding 1 lets both formats be compared with the same
                // list.
                for (unsigned v; words >> v;) face.push_back(v + 1);
                EXPECT_EQ(face.size(), n) << lines[i];
                written.push_back(face);
            }
        }
        EXPECT_EQ(points, 8) << name;
        EXPECT_EQ(written, faces) << name;
        if (!obj) {
            EXPECT_EQ(lines[0], "OFF");
        }
        // What was written loads again with the same faces.
        const RunResult again = RunBatch({out, "-q", "-o", dir.Path("again.obj")});
        ASSERT_EQ(again.status, 0) << again.err;
        // 8 points and 7 faces make 15 lines, so the OBJ output may hold nothing but v and f lines
        // here.
        EXPECT_EQ(Lines(ReadFile(dir.Path("again.obj"))).size(), 8u + faces.size()) << name;
    }
}

// A grid in millimetres, far from the unit sphere: the measures are in the
// input's units whatever the normalisation does.
class GroundTruthRun : public testing::Test {
protected:
    void SetUp() override { clean = WriteCube("clean.ply", 12); }

    std::string WriteCube(const char* name, int cells)
    {
        shapes::Shape s = shapes::Shuffled(shapes::Cube(cells), 5);
        // The cube spans -1 to 1, so its coordinates become 750 to 1250: a side of 500 centred on
        // 1000.
        for (float& c : s.xyz) c = c * 250.0f + 1000.0f;
        const std::string path = dir.Path(name);
        EXPECT_TRUE(shapes::Write(s, path.c_str(), PlyWriteFormat::BinaryLittleEndian));
        return path;
    }

    TempDir dir;
    std::string clean;
};

TEST_F(GroundTruthRun, ACleanMeshAgainstItselfHasNoError)
{
    const RunResult r = RunBatch({clean, "-q", "--ground-truth", clean, "--metrics=json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With equal face lists there is nothing to warn about; compare the single line expected when
    // the lists differ.
    EXPECT_EQ(r.err, "");
    const std::string gt = GroundTruthObject(r.out);
    // 6 sides of 12 x 12 squares, each split in two triangles, give 1728 faces, which happens to
    // equal 12 cubed.
    EXPECT_EQ(JsonNumber(gt, "faces_compared"), 12 * 12 * 12);
    EXPECT_EQ(JsonNumber(gt, "flipped_faces"), 0);
    EXPECT_LT(JsonNumber(gt, "ea_max_deg"), 1e-2);
    // l_e of the cube: 2 * 250 / 12 along the sides, more on the diagonals.
    const double le = JsonNumber(gt, "mean_edge_length");
    // Each square adds two sides, as neighbours share them, and one diagonal: the mean is about (2
    // + 1.414) / 3 = 1.14 times 41.7, or 47.4, between the bounds 41.7 and 62.5.
    EXPECT_GT(le, 500.0 / 12);
    EXPECT_LT(le, 500.0 / 12 * 1.5);
    EXPECT_NEAR(JsonNumber(gt, "bbox_diagonal"), 500.0 * std::sqrt(3.0), 1e-3);
    // The load's normalisation and its inverse round a little, no more.
    EXPECT_LT(JsonNumber(gt, "hausdorff_le"), 1e-5);
    EXPECT_LT(JsonNumber(gt, "ev_le"), 1e-5);
    // Every edge of the cube makes features of the faces along it.
    EXPECT_GT(JsonNumber(gt, "feature_faces"), 0);
}

TEST_F(GroundTruthRun, GaussianNoiseIsStatedInMeanEdgeLengthsAndReproducible)
{
    const std::string a = dir.Path("a.ply"), b = dir.Path("b.ply"), c = dir.Path("c.ply");
    // This run leaves out -q because the printed report is checked below.
    const RunResult r = RunBatch({clean, "--noise-gauss", "0.3", "--seed", "11", "-o", a, "--ground-truth", clean,
                                  "--metrics=json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RunBatch({clean, "-q", "--noise-gauss", "0.3", "--seed", "11", "-o", b}).status, 0);
    ASSERT_EQ(RunBatch({clean, "-q", "--noise-gauss", "0.3", "--seed", "12", "-o", c}).status, 0);
    // Only the first run also measures against the ground truth, so equal bytes show that
    // measuring does not disturb the result, besides the seed fixing the noise.
    EXPECT_EQ(ReadFile(a), ReadFile(b));
    EXPECT_NE(ReadFile(a), ReadFile(c));

    // The report states sigma both ways and what was drawn.
    EXPECT_NE(r.out.find("Gaussian noise sigma   : "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(0.3 x mean edge length "), std::string::npos) << r.out;
    // A closed triangle mesh of this kind has faces / 2 + 2 points: 1728 / 2 + 2 = 866.
    EXPECT_NE(r.out.find("Gaussian noise drawn   : 866 of 866 points along their normals"), std::string::npos)
        << r.out;

    // Moves of N(0, 0.3 l_e) along the normals of flat sides: the mean
    // distance to the clean surface is about 0.3 sqrt(2 / pi) = 0.24 l_e.
    const std::string gt = GroundTruthObject(r.out);
    EXPECT_NEAR(JsonNumber(gt, "mean_distance_le"), 0.24, 0.04);
    EXPECT_GT(JsonNumber(gt, "ea_mean_deg"), 5.0);
}

TEST_F(GroundTruthRun, SeriesRecordsEqualSingleRunsPassByPass)
{
    const std::string series = dir.Path("s.csv");
    ASSERT_EQ(RunBatch({clean, "-q", "--noise-gauss", "0.2", "--median", "3", "--ground-truth", clean,
                        "--series", series})
                  .status,
              0);
    const std::vector<std::string> rows = Lines(ReadFile(series));
    // The header and one row for each of passes 0 to 3; pass 0 is the noisy mesh before any median
    // pass.
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> header;
    {
        std::istringstream in(rows[0]);
        for (std::string f; std::getline(in, f, ',');) header.push_back(f);
    }
    // From the first gt_ column on, every column is taken as a ground truth measure, so a column
    // of another kind added after them would break the loop below.
    std::size_t first = 0;
    while (first < header.size() && header[first].rfind("gt_", 0) != 0) ++first;
    ASSERT_LT(first, header.size());
    EXPECT_EQ(header[first], "gt_faces_compared");
    for (int pass : {0, 3}) {
        const RunResult single = RunBatch({clean, "-q", "--noise-gauss", "0.2", "--median", std::to_string(pass),
                                           "--ground-truth", clean, "--metrics=json"});
        ASSERT_EQ(single.status, 0) << single.err;
        const std::string gt = GroundTruthObject(single.out);
        std::vector<std::string> fields;
        std::istringstream in(rows[pass + 1]);
        for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
        // getline yields no field after a trailing comma: "1,2," gives two. Padding with empty
        // strings keeps fields[i] valid for every column.
        fields.resize(header.size());
        for (std::size_t i = first; i < header.size(); ++i) {
            // Dropping "gt_" turns the column name into the JSON key, as gt_faces_compared into
            // faces_compared.
            const double expected = JsonNumber(gt, header[i].substr(3));
            // A measure that is null in JSON is an empty CSV field. It needs its own branch
            // because strtod would read the empty field as 0.
            if (std::isnan(expected)) {
                EXPECT_EQ(fields[i], "") << header[i];
            } else {
                // The comparison is exact, so both outputs must print enough digits to read back
                // as the same double.
                EXPECT_EQ(std::strtod(fields[i].c_str(), nullptr), expected) << header[i] << " at pass " << pass;
            }
        }
    }
}

TEST_F(GroundTruthRun, OtherFaceListsGiveNullAnglesAndTheReason)
{
    // 11 cells a side give 6 x 121 x 2 = 1452 faces against 1728, so no face has a counterpart.
    const std::string other = WriteCube("other.ply", 11);
    const RunResult r = RunBatch({clean, "-q", "--ground-truth", other, "--metrics=json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("face lists differ"), std::string::npos) << r.err;
    const std::string gt = GroundTruthObject(r.out);
    // A missing key gives NaN too, but JsonNumber has then already failed the test, so only a
    // written null passes.
    for (const char* key : {"faces_compared", "ea_mean_deg", "ea_rms_deg", "ea_median_deg", "flipped_faces"})
        EXPECT_TRUE(std::isnan(JsonNumber(gt, key))) << key;
    // The two cubes are the same surface in other numbers: tiny distances, given.
    EXPECT_LT(JsonNumber(gt, "hausdorff_le"), 1e-3);
}

TEST_F(GroundTruthRun, ErrorsFileInBothForms)
{
    const std::string csv = dir.Path("e.csv"), ply = dir.Path("e.ply");
    ASSERT_EQ(RunBatch({clean, "-q", "--noise-gauss", "0.5", "--ground-truth", clean, "--errors", csv}).status, 0);
    const std::vector<std::string> rows = Lines(ReadFile(csv));
    ASSERT_EQ(rows.size(), 1u + 1728u + 866u);
    EXPECT_EQ(rows[0], "element,index,value");
    EXPECT_EQ(rows[1].rfind("face,0,", 0), 0u) << rows[1];
    // Row 0 is the header and rows 1 to 1728 are the faces, so the points start at row 1729 with
    // their index back at 0.
    EXPECT_EQ(rows[1729].rfind("point,0,", 0), 0u) << rows[1729];
    // 7 is the length of "face,0,", which leaves the value.
    EXPECT_GT(std::strtod(rows[1].c_str() + 7, nullptr), 0.0);

    ASSERT_EQ(RunBatch({clean, "-q", "--noise-gauss", "0.5", "--ground-truth", clean, "--errors", ply}).status, 0);
    // The errors mesh is a mesh torvane reads: the working copy's positions.
    const RunResult back = RunBatch({ply, "-q", "--ground-truth", clean, "--metrics=json"});
    ASSERT_EQ(back.status, 0) << back.err;
    // Noise of 0.5 mean edge lengths gives a mean distance near 0.4, while the clean positions
    // would give almost 0; 0.1 tells them apart.
    EXPECT_GT(JsonNumber(GroundTruthObject(back.out), "mean_distance_le"), 0.1);
}

TEST_F(GroundTruthRun, UnreadableGroundTruthStopsBeforeAnyWork)
{
    const RunResult r = RunBatch({clean, "-q", "--median", "1", "--ground-truth", dir.Path("none.obj"),
                                  "--metrics", "-o", dir.Path("out.ply")});
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so this message must be the only one.
    EXPECT_EQ(r.err, "torvane-batch: cannot open " + dir.Path("none.obj") + ": No such file or directory\n");
    EXPECT_EQ(ReadFile(dir.Path("out.ply")), "");
}

} // namespace
