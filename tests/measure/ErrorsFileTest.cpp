/*
 * Writes per-face and per-point errors with WriteErrorsFile and checks what lands on disk. The
 * fixture gives each test a fresh temporary folder, a mesh of five points and two faces, and
 * errors of matching counts. CSV output is compared as text; PLY output is loaded with ReadPly,
 * its header scanned and its rows decoded by hand. The remaining tests cover refused calls and
 * errors that come straight from GroundTruth::Measure. A test that writes a file under a new name
 * must add it to TearDown, or the folder stays behind.
 */
#include "measure/ErrorsFile.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "measure/GroundTruth.h"
#include "ply/PlyLayout.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ErrorsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be an array of its own and
        // not a pointer to a literal.
        char dir[] = "/tmp/torvane-errors-XXXXXX";
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so each name the tests write is listed. Removing one
        // that does not exist does no harm.
        for (const char* name : {"e.csv", "E.CSV", "e.ply", "e.txt", "kept.csv"}) std::remove((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    // A quad and a triangle: the quad's angle has no value.
    const OwnedMesh mesh_{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}},
                          {{0, 1, 2, 3}, {0, 1, 4}}};
    // Two angles and five distances, as many as the mesh has faces and points. The NaN, 0.1 and
    // 1e-20 try the number formatting.
    const GroundTruthErrors errors_{{std::nan(""), 12.5}, {0.25, 0.1, 0, 1e-20, 3}};
    std::string dir_;
};

TEST_F(ErrorsFile, CsvRowsPerFaceThenPerPoint)
{
    // The second name shows that the extension is recognised in capitals too.
    for (const char* name : {"/e.csv", "/E.CSV"}) {
        std::string error;
        ASSERT_TRUE(WriteErrorsFile(dir_ + name, errors_, mesh_.View(), &error)) << error;
        EXPECT_EQ(Slurp(dir_ + name), "element,index,value\n"
                                      "face,0,nan\n"
                                      "face,1,12.5\n"
                                      "point,0,0.25\n"
                                      "point,1,0.1\n"
                                      "point,2,0\n"
                                      "point,3,1e-20\n"
                                      "point,4,3\n");
    }
}

// The mesh with a float quality per point (d_i) and per face (theta_f):
// torvane's reader loads the mesh from it, and the header and rows are
// those the comment in ErrorsFile.h names.
TEST_F(ErrorsFile, PlyWithQualityPerPointAndFace)
{
    const std::string path = dir_ + "/e.ply";
    std::string error;
    ASSERT_TRUE(WriteErrorsFile(path, errors_, mesh_.View(), &error)) << error;

    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    // Keeps what the reader prints out of the test log. The capture has to be closed again before
    // the next one starts.
    testing::internal::CaptureStdout();
    const uint8_t mask = ReadPly(path.c_str(), &nPoints, &points, &nFaces, &faces);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mask & 0x01);
    ASSERT_EQ(nPoints, 5);
    ASSERT_EQ(nFaces, 2);
    for (int i = 0; i < nPoints; ++i) {
        EXPECT_EQ(points[i].x, mesh_.points[i].x);
        EXPECT_EQ(points[i].y, mesh_.points[i].y);
        EXPECT_EQ(points[i].z, mesh_.points[i].z);
    }
    for (int f = 0; f < nFaces; ++f)
        EXPECT_EQ(std::vector<uint32_t>(faces[f].pVertex, faces[f].pVertex + faces[f].nVertex), mesh_.lists[f]);
    // Released here because the header scan below writes nPoints and nFaces again.
    PLY_FreeArrays(nFaces, points, faces);

    // The header as the reader's scan models it, then the rows byte by byte.
    const std::string bytes = Slurp(path);
    // The stream reads the string's own buffer, so bytes must outlive f. It is opened for reading,
    // so the cast does not lead to a write.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    // endian and ascii start at the opposite of what is expected, so the checks below pass only if
    // the scan has set them.
    int endian = 0, ascii = 1, nGroups = 0;
    uint8_t types[5] = {0, 0, 0, 0, 0};
    int positions[5] = {-1, -1, -1, -1, -1};
    PLY_LAYOUT layout;
    testing::internal::CaptureStdout();
    ASSERT_EQ(PLY_ScanPlyHeader(f, &endian, &ascii, &nPoints, &nFaces, &nGroups, types, positions, &layout), 1);
    testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_EQ(ascii, 0);
    EXPECT_EQ(endian, 1);
    ASSERT_EQ(layout.elements.size(), 2u);
    const std::vector<PLY_PROPERTY>& vp = layout.elements[0].properties;
    // Fatal, because index 3 is read next: the quality follows the three coordinates.
    ASSERT_EQ(vp.size(), 4u);
    EXPECT_EQ(vp[3].name, "quality");
    EXPECT_EQ(vp[3].type, PLY_SCALAR_FLOAT32);
    const std::vector<PLY_PROPERTY>& fp = layout.elements[1].properties;
    ASSERT_EQ(fp.size(), 2u);
    EXPECT_EQ(fp[0].countType, PLY_SCALAR_UINT8);
    EXPECT_EQ(fp[0].type, PLY_SCALAR_UINT32);
    EXPECT_EQ(fp[1].name, "quality");
    EXPECT_EQ(fp[1].type, PLY_SCALAR_FLOAT32);

    // The rows begin right after the header's last line, whose 10 letters and line end make 11
    // bytes.
    size_t at = bytes.find("end_header\n") + 11;
    // Builds the value from the lowest byte up, so it does not depend on the machine's byte order:
    // 5, 0, 0, 0 gives 5. The inner cast keeps bytes above 127 from turning negative. Each call
    // moves at on by four.
    auto word = [&]() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at++])) << (8 * i);
        return w;
    };
    auto real = [&]() {
        const uint32_t w = word();
        float v;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&v, &w, 4);
        return v;
    };
    // Each call of real() consumes four bytes, so the order of these lines is the order of the
    // values in a row.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(real(), mesh_.points[i].x);
        EXPECT_EQ(real(), mesh_.points[i].y);
        EXPECT_EQ(real(), mesh_.points[i].z);
        // The file holds floats, so the expected double is narrowed in the same way; 0.1 would not
        // match otherwise.
        EXPECT_EQ(real(), static_cast<float>(errors_.pointDistance[i])) << i;
    }
    // A face row is one count byte, then that many 32-bit indices, then the quality.
    for (int face = 0; face < 2; ++face) {
        ASSERT_EQ(static_cast<uint8_t>(bytes[at++]), mesh_.lists[face].size());
        for (uint32_t v : mesh_.lists[face]) EXPECT_EQ(word(), v);
        const float quality = real();
        // NaN is unequal to itself, so the quad's missing angle needs isnan.
        if (face == 0) EXPECT_TRUE(std::isnan(quality));
        else EXPECT_EQ(quality, 12.5f);
    }
    // Nothing may follow the last row, and no row may be shorter than decoded.
    EXPECT_EQ(at, bytes.size());
}

// Each refused call has to give its reason, and must neither change an existing file nor leave a
// new one.
TEST_F(ErrorsFile, RefusalsLeaveTheTargetAlone)
{
    const std::string kept = dir_ + "/kept.csv";
    {
        // The braces close the stream, so the text is in the file before the first call.
        std::ofstream(kept) << "before";
    }
    GroundTruthErrors short_ = errors_;
    // Leaves four distances for five points.
    short_.pointDistance.pop_back();
    struct Case {
        const char* name;
        std::string path;
        // A reference, so short_ and errors_ must live as long as the table does.
        const GroundTruthErrors& errors;
        const char* reason;
    };
    const Case cases[] = {
        {"another extension", dir_ + "/e.txt", errors_, "an errors file is .csv or .ply"},
        {"counts that differ", kept, short_, "the errors do not match the mesh's counts"},
        {"no such folder", dir_ + "/none/e.csv", errors_, "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(WriteErrorsFile(c.path, c.errors, mesh_.View(), &error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    EXPECT_EQ(Slurp(kept), "before");
    EXPECT_NE(access((dir_ + "/e.txt").c_str(), F_OK), 0);
    std::string error;
    // The same path with matching errors succeeds, so the refusal above came from the counts and
    // not from the target.
    ASSERT_TRUE(WriteErrorsFile(kept, errors_, mesh_.View(), &error)) << error;
    EXPECT_EQ(Slurp(kept).compare(0, 20, "element,index,value\n"), 0);
}

// What Measure hands over goes to the file as it is.
TEST_F(ErrorsFile, FromAMeasure)
{
    const OwnedMesh gt(shapes::Grid(3, 3));
    OwnedMesh result = gt;
    // A shift by 0.5 turns no face, so the angles are 0, and 0.5 is exact in binary, so the text
    // is exactly "0.5".
    for (POINT_PLY& p : result.points) p.z += 0.5f;
    GroundTruthMetrics m;
    GroundTruthErrors e;
    ASSERT_TRUE(GroundTruth(gt.View()).Measure(result.View(), &m, &e));
    std::string error;
    ASSERT_TRUE(WriteErrorsFile(dir_ + "/e.csv", e, result.View(), &error)) << error;
    const std::string text = Slurp(dir_ + "/e.csv");
    // The pattern spans the last face row and the first point row, so it also shows that no face
    // 18 lies between them.
    EXPECT_NE(text.find("face,17,0\npoint,0,0.5\n"), std::string::npos);
    EXPECT_NE(text.find("point,15,0.5\n"), std::string::npos);
    // Indices run from 0 to 15, so a row for point 16 would be one too many.
    EXPECT_EQ(text.find("point,16"), std::string::npos);
}

} // namespace
