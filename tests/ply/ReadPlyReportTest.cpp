// Golden console reports: every line the reader prints, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PlyTestSupport.h"
#include "tests/support/AsAProgram.h"

using plytest::Form;
using plytest::ReadResult;

namespace {

// One golden row: an input file held as text, the report expected for it and the mask expected
// back. PrintsTheGoldenReport reads each row through ReadBytes and compares the output as one
// string, so a change to the wording or spacing of a printed line has to be carried into every row
// that shows it, and into kTetrahedronReport.
struct ReportCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters googletest accepts there, which rules out spaces and dashes.
    const char* name;
    // The complete file, header included. It is turned into a std::string from a C string, which
    // ends at the first zero byte, so binary data cannot be given here; the binary forms have
    // their own test below.
    const char* file;
    const char* report;  // from "File format" on
    // In these rows 0x01 goes with coordinates and 0x02 with normals. 0x40 appears where the full
    // coherence check ran on faces and found no unshared edge: Quads gives 0x41, while
    // HoleLeavesUnsharedEdges, with 3 such edges, gives 0x01. The point cloud has no unshared
    // edges either, but no faces, and stays at 0x01.
    uint8_t mask;
};

// Colours are divided by 255, so 51 prints as 0.200000 and 128 as 0.501961. Inverting a face
// reverses its corner list: "1 2 0" is traced as "0 2 1". Inverting a normal negates each
// component, which turns 0 into -0.000000, and the golden text keeps that sign. In
// InvalidFacesAreRemoved the faces "0 1" (two corners) and "0 1 4" (only 4 vertices) are dropped;
// "Faces count" still shows the declared 6, and the removal line stands in place of the edge and
// normal lines.
const ReportCase kReports[] = {
    {"EveryPointGroupInHeaderOrder",
     "ply\n"
     "format ascii 1.0\n"
     "comment made by hand\n"
     "obj_info a vertex-free comment\n"
     "element vertex 3\n"
     "property float nx\n"
     "property float ny\n"
     "property float nz\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "property float u\n"
     "property float v\n"
     "property uchar red\n"
     "property uchar green\n"
     "property uchar blue\n"
     "property float confidence\n"
     "element face 1\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 1 0 0 0 0.25 0.5 255 0 51 0.75\n"
     "0 0 1 1 0 0 1 0 0 128 1 1e-3\n"
     "0 0 1 0 1 0 0 1 7 8 9 2\n"
     "3 0 1 2\n",
     "File format    : ASCII\n"
     "Vertex count   : 3\n"
     "Reading fields :\n"
     "\t(nx,ny,nz) normals\n"
     "\t(x,y,z) coordinates\n"
     "\t(u,v)\n"
     "\tcolor\n"
     "\tconfidence\n"
     "Faces count    : 1\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 3 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Failed (Good=0, Bad=1)\n"
     "Normal processing : vertex normals inverted.\n"
     "Normal processing : [vertex normal in PLY] face normals inverted.\n"
     "TRACE : 10 first vertex\n"
     "    0: \tnorm :<-0.000000,-0.000000,-1.000000>\n"
     "\tcoord:<0.000000,0.000000,0.000000>\n"
     "\tcolor:<0.250000 0.500000>\n"
     "\tcolor:<1.000000 0.000000 0.200000>\n"
     "\tconf :7.500000e-01\n"
     "    1: \tnorm :<-0.000000,-0.000000,-1.000000>\n"
     "\tcoord:<1.000000,0.000000,0.000000>\n"
     "\tcolor:<1.000000 0.000000>\n"
     "\tcolor:<0.000000 0.501961 0.003922>\n"
     "\tconf :1.000000e-03\n"
     "    2: \tnorm :<-0.000000,-0.000000,-1.000000>\n"
     "\tcoord:<0.000000,1.000000,0.000000>\n"
     "\tcolor:<0.000000 1.000000>\n"
     "\tcolor:<0.027451 0.031373 0.035294>\n"
     "\tconf :2.000000e+00\n"
     "TRACE : 10 first polygons\n"
     "    0 : 2 1 0 \n"
     "ReadPLY completed.\n"
     "\n",
     0x1F},
    {"Quads",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 8\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "element face 6\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "-1 -1 -1\n"
     "1 -1 -1\n"
     "1 1 -1\n"
     "-1 1 -1\n"
     "-1 -1 1\n"
     "1 -1 1\n"
     "1 1 1\n"
     "-1 1 1\n"
     "4 0 3 2 1\n"
     "4 4 5 6 7\n"
     "4 0 1 5 4\n"
     "4 2 3 7 6\n"
     "4 0 4 7 3\n"
     "4 1 2 6 5\n",
     "File format    : ASCII\n"
     "Vertex count   : 8\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "Faces count    : 6\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 0 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Success (Good=1, Bad=0)\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<-1.000000,-1.000000,-1.000000>\n"
     "    1: \tcoord:<1.000000,-1.000000,-1.000000>\n"
     "    2: \tcoord:<1.000000,1.000000,-1.000000>\n"
     "    3: \tcoord:<-1.000000,1.000000,-1.000000>\n"
     "    4: \tcoord:<-1.000000,-1.000000,1.000000>\n"
     "    5: \tcoord:<1.000000,-1.000000,1.000000>\n"
     "    6: \tcoord:<1.000000,1.000000,1.000000>\n"
     "    7: \tcoord:<-1.000000,1.000000,1.000000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 3 2 1 \n"
     "    1 : 4 5 6 7 \n"
     "    2 : 0 1 5 4 \n"
     "    3 : 2 3 7 6 \n"
     "    4 : 0 4 7 3 \n"
     "    5 : 1 2 6 5 \n"
     "ReadPLY completed.\n"
     "\n",
     0x41},
    {"InwardNormalsAreNegatedFacesKept",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "property float nx\n"
     "property float ny\n"
     "property float nz\n"
     "element face 4\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 0 0.25 0.25 0.25\n"
     "1 0 0 -0.75 0.25 0.25\n"
     "0 1 0 0.25 -0.75 0.25\n"
     "0 0 1 0.25 0.25 -0.75\n"
     "3 0 2 1\n"
     "3 0 1 3\n"
     "3 0 3 2\n"
     "3 1 2 3\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "\t(nx,ny,nz) normals\n"
     "Faces count    : 4\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 0 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Failed (Good=0, Bad=1)\n"
     "Normal processing : vertex normals inverted.\n"
     "Normal processing : [vertex normal in PLY] face normals already correct.\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "\tnorm :<-0.250000,-0.250000,-0.250000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "\tnorm :<0.750000,-0.250000,-0.250000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "\tnorm :<-0.250000,0.750000,-0.250000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "\tnorm :<-0.250000,-0.250000,0.750000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 2 1 \n"
     "    1 : 0 1 3 \n"
     "    2 : 0 3 2 \n"
     "    3 : 1 2 3 \n"
     "ReadPLY completed.\n"
     "\n",
     0x43},
    {"FacesAgainstFileNormalsAreReversed",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "property float nx\n"
     "property float ny\n"
     "property float nz\n"
     "element face 4\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 0 -0.25 -0.25 -0.25\n"
     "1 0 0 0.75 -0.25 -0.25\n"
     "0 1 0 -0.25 0.75 -0.25\n"
     "0 0 1 -0.25 -0.25 0.75\n"
     "3 1 2 0\n"
     "3 3 1 0\n"
     "3 2 3 0\n"
     "3 3 2 1\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "\t(nx,ny,nz) normals\n"
     "Faces count    : 4\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 0 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Success (Good=1, Bad=0)\n"
     "Normal processing : [vertex normal in PLY] face normals inverted.\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "\tnorm :<-0.250000,-0.250000,-0.250000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "\tnorm :<0.750000,-0.250000,-0.250000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "\tnorm :<-0.250000,0.750000,-0.250000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "\tnorm :<-0.250000,-0.250000,0.750000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 2 1 \n"
     "    1 : 0 1 3 \n"
     "    2 : 0 3 2 \n"
     "    3 : 1 2 3 \n"
     "ReadPLY completed.\n"
     "\n",
     0x43},
    {"ClockwiseFacesAreReversed",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "element face 4\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 0\n"
     "1 0 0\n"
     "0 1 0\n"
     "0 0 1\n"
     "3 1 2 0\n"
     "3 3 1 0\n"
     "3 2 3 0\n"
     "3 3 2 1\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "Faces count    : 4\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 0 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Failed (Good=0, Bad=1)\n"
     "Normal processing : vertex normals inverted.\n"
     "Normal processing : face normals inverted.\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 2 1 \n"
     "    1 : 0 1 3 \n"
     "    2 : 0 3 2 \n"
     "    3 : 1 2 3 \n"
     "ReadPLY completed.\n"
     "\n",
     0x41},
    {"HoleLeavesUnsharedEdges",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "element face 3\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 0\n"
     "1 0 0\n"
     "0 1 0\n"
     "0 0 1\n"
     "3 0 2 1\n"
     "3 0 1 3\n"
     "3 0 3 2\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "Faces count    : 3\n"
     "Coherence check:\n"
     "\tUnconnected points: 0 (vertex belonging to no face)\n"
     "\tUnshared edges    : 3 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Success (Good=1, Bad=0)\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 2 1 \n"
     "    1 : 0 1 3 \n"
     "    2 : 0 3 2 \n"
     "ReadPLY completed.\n"
     "\n",
     0x01},
    {"PointCloudHasNoFaces",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "end_header\n"
     "0 0 0\n"
     "1 0 0\n"
     "0 1 0\n"
     "0 0 1\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "Faces count    : 0\n"
     "Coherence check:\n"
     "\tUnconnected points: 4 (vertex belonging to no face)\n"
     "\tUnshared edges    : 0 (imply holes)\n"
     "\tInverted facets   : 0 (imply wrong facets orientations)\n"
     "\tNormal tests      : Failed (Good=0, Bad=1)\n"
     "Normal processing : vertex normals inverted.\n"
     "Normal processing : face normals inverted.\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "TRACE : 10 first polygons\n"
     "ReadPLY completed.\n"
     "\n",
     0x01},
    {"InvalidFacesAreRemoved",
     "ply\n"
     "format ascii 1.0\n"
     "element vertex 4\n"
     "property float x\n"
     "property float y\n"
     "property float z\n"
     "element face 6\n"
     "property list uchar int vertex_indices\n"
     "end_header\n"
     "0 0 0\n"
     "1 0 0\n"
     "0 1 0\n"
     "0 0 1\n"
     "3 0 2 1\n"
     "3 0 1 3\n"
     "3 0 3 2\n"
     "3 1 2 3\n"
     "2 0 1\n"
     "3 0 1 4\n",
     "File format    : ASCII\n"
     "Vertex count   : 4\n"
     "Reading fields :\n"
     "\t(x,y,z) coordinates\n"
     "Faces count    : 6\n"
     "Coherence check:\n"
     "\tRemoved faces     : 2 (fewer than 3 or more than 255 corners, or a corner index not below the vertex count)\n"
     "TRACE : 10 first vertex\n"
     "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
     "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
     "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
     "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
     "TRACE : 10 first polygons\n"
     "    0 : 0 2 1 \n"
     "    1 : 0 1 3 \n"
     "    2 : 0 3 2 \n"
     "    3 : 1 2 3 \n"
     "ReadPLY completed.\n"
     "\n",
     0x01},
};

// Empty because the row supplied by GetParam() is the only thing a test needs; each row runs as a
// separate test with its own ReadResult.
class ReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, PrintsTheGoldenReport)
{
    // A reference is enough, as googletest keeps the parameter alive while the test runs.
    const ReportCase& c = GetParam();
    ReadResult run;
    plytest::ReadBytes(c.file, &run);
    // Stops here on a refused file, so the failure shows the reader's reason and not a long
    // difference between two reports.
    ASSERT_TRUE(run.ok) << run.Error();
    // The left side is a std::string, so this compares contents up to the last newline; extra
    // output after the report would fail too.
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.mask, c.mask);
}

// ValuesIn takes the rows from the array, so a new row in kReports becomes a test with no change
// here. The lambda replaces the default numeric suffix with the row's name, giving names such as
// Fixtures/ReportTest.PrintsTheGoldenReport/Quads that can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReportTest, testing::ValuesIn(kReports),
                         [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// The report for Tetrahedron(Form::Ascii), from "File format" on. The tests below derive their own
// expectations from it by editing two places, so the word "ASCII" and the line "Faces count    :
// 4" must stay in it exactly as spelled.
const char kTetrahedronReport[] =
    "File format    : ASCII\n"
    "Vertex count   : 4\n"
    "Reading fields :\n"
    "\t(x,y,z) coordinates\n"
    "Faces count    : 4\n"
    "Coherence check:\n"
    "\tUnconnected points: 0 (vertex belonging to no face)\n"
    "\tUnshared edges    : 0 (imply holes)\n"
    "\tInverted facets   : 0 (imply wrong facets orientations)\n"
    "\tNormal tests      : Success (Good=1, Bad=0)\n"
    "TRACE : 10 first vertex\n"
    "    0: \tcoord:<0.000000,0.000000,0.000000>\n"
    "    1: \tcoord:<1.000000,0.000000,0.000000>\n"
    "    2: \tcoord:<0.000000,1.000000,0.000000>\n"
    "    3: \tcoord:<0.000000,0.000000,1.000000>\n"
    "TRACE : 10 first polygons\n"
    "    0 : 0 2 1 \n"
    "    1 : 0 1 3 \n"
    "    2 : 0 3 2 \n"
    "    3 : 1 2 3 \n"
    "ReadPLY completed.\n"
    "\n";

// Turns the ASCII report into the one expected for a binary file by adding the line about byte
// swapping right after the face count, where the reader prints it. The word is "NOT" or "IS".
std::string WithSwapLine(const std::string& report, const char* word)
{
    // Must occur in the report, newline included: the search result is used directly as a
    // position, and adding the anchor's length moves the insertion to the start of the following
    // line.
    const std::string anchor = "Faces count    : 4\n";
    std::string r = report;
    r.insert(r.find(anchor) + anchor.size(), std::string("Swapbyte : swap byte ") + word + " needed.\n");
    return r;
}

// Goes through ReadPly and a real file, where the other golden tests use ReadBytes. That is how
// the lines printed ahead of "File format" get checked, along with the arrays handed to the
// caller.
TEST(ReadPlyReport, WholeReportOfAFileOnDisk)
{
    // Ends the test at once on another byte order, because the expected text below names the
    // machine as little-endian.
    ASSERT_EQ(PLY_which_endian(), 1) << "the binary fixtures are built for a little-endian machine";
    const std::string path = plytest::WriteTemp("tetra.ply", plytest::Tetrahedron(Form::Ascii));
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    // Capture begins just before the call and ends just after it, so the text compared is what
    // ReadPly itself printed. The captured text has to be fetched before the checks, or later
    // output would be swallowed as well.
    testing::internal::CaptureStdout();
    const uint8_t mask = ReadPly(path.c_str(), &nPoints, &points, &nFaces, &faces);
    const std::string out = testing::internal::GetCapturedStdout();
    // The path is part of the expected text because it depends on the temporary directory of the
    // run. The rest after these three lines is the same golden text that the in-memory tests use.
    EXPECT_EQ(out, "ReadPLY 2.0 beta\nMachine format : little-endian\nInput PLY file : " + path + "\n" +
                       kTetrahedronReport);
    // The same mask as the closed cube in the Quads row: coordinates without normals, and no
    // unshared edges.
    EXPECT_EQ(mask, 0x41);
    ASSERT_EQ(nPoints, 4);
    ASSERT_EQ(nFaces, 4);
    // ReadPly leaves both arrays to its caller, and no ReadResult owns them here, so they are
    // released by hand. The face count goes along with the pointers.
    PLY_FreeArrays(nFaces, points, faces);
}

// The same solid is read in both byte orders, and apart from two expected differences the report
// must equal the ASCII one. A mistake in swapping would show up as wrong coordinates or corner
// numbers in the trace.
TEST(ReadPlyReport, BinaryFilesAddTheSwapLineAndNothingElse)
{
    // The words hold for a little-endian machine: a little-endian file needs no swap there and a
    // big-endian one does.
    const struct {
        Form form;
        const char* word;
        const char* format;
    } forms[] = {{Form::Little, "NOT", "binary & little-endian"}, {Form::Big, "IS", "binary & big-endian"}};
    for (const auto& f : forms) {
        ReadResult run;
        plytest::ReadBytes(plytest::Tetrahedron(f.form), &run);
        ASSERT_TRUE(run.ok) << run.Error();
        std::string expected = WithSwapLine(kTetrahedronReport, f.word);
        // Replaces the five letters of "ASCII" on the first line with the longer format name. The
        // search finds the first occurrence, which lies before the inserted swap line, so the
        // order of the two edits does not matter.
        expected.replace(expected.find("ASCII"), 5, f.format);
        EXPECT_EQ(run.out, expected) << plytest::FormName(f.form);
        EXPECT_EQ(run.mask, 0x41);
    }
}

// Uses 12 points and 11 faces, so that both lists are longer than the ten entries the trace may
// show and the cut is visible in each.
TEST(ReadPlyReport, TraceShowsTenPointsAndTenPolygons)
{
    std::string data;
    // Each point has distinct, predictable coordinates: row 9 is "9 0 4", since 9 % 3 is 0 and 9 %
    // 5 is 4, and that is the last point line expected below.
    for (int i = 0; i < 12; ++i) data += std::to_string(i) + " " + std::to_string(i % 3) + " " + std::to_string(i % 5) + "\n";
    // Triangle i joins points i, i + 1 and i + 2. The last one, for i = 9, reaches point 11, so
    // the corners stay below the vertex count of 12 and no face is removed.
    for (int i = 0; i < 10; ++i) data += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    // The eleventh polygon, with index 10, is there to be left out of the trace.
    data += "4 0 11 10 9\n";
    ReadResult run;
    plytest::ReadBytes(plytest::File(Form::Ascii,
                                     "element vertex 12\nproperty float x\nproperty float y\nproperty float z\n"
                                     "element face 11\nproperty list uchar int vertex_indices\n",
                                     data),
                       &run);
    ASSERT_TRUE(run.ok) << run.Error();
    // Drops the text before the trace, so the searches below cannot match something printed
    // earlier in the report.
    const std::string trace = run.out.substr(run.out.find("TRACE : 10 first vertex\n"));
    EXPECT_NE(trace.find("    9: \tcoord:<9.000000,0.000000,4.000000>\n"), std::string::npos) << trace;
    // Numbers are padded to five places, which gives 10 three leading spaces. Point lines have the
    // colon straight after the number and polygon lines have a space before it, so each search can
    // match one kind of line only.
    EXPECT_EQ(trace.find("   10: "), std::string::npos);
    // Looks for the number alone, because normal processing may reverse the corners; their order
    // is covered by the golden reports.
    EXPECT_NE(trace.find("    9 : "), std::string::npos);
    EXPECT_EQ(trace.find("   10 : "), std::string::npos);
    // The tail is 21 characters: a newline, the 18 of "ReadPLY completed." and two more newlines.
    // Nothing may follow the blank line.
    EXPECT_EQ(trace.substr(trace.size() - 21), "\nReadPLY completed.\n\n");
}

// Each file is refused at a different point of the header, and the report must hold what was
// printed up to there and then the reason. The reason goes to standard output, while the status
// carries one general message.
TEST(ReadPlyReport, HeaderRejections)
{
    // In turn: a wrong first word, a second line that does not start with "format", a format of
    // plain "binary" that names no byte order, and a vertex without z. The last shows that the
    // coordinates line is printed as soon as the group begins, before the gap is noticed, and that
    // an unknown property is passed over and does not count as the missing one.
    const struct {
        const char* file;
        const char* report;
    } cases[] = {
        {"plx\nformat ascii 1.0\n", "ScanPlyHeader ERROR : Invalid input file\n"},
        {"ply\nformt ascii 1.0\n", "ScanPlyHeader ERROR : Invalid input file (line 2 must contains format)\n"},
        {"ply\nformat binary 1.0\n", "ScanPlyHeader ERROR : Unknown file format\n"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float alpha\n"
         "end_header\n",
         "File format    : ASCII\nVertex count   : 1\nReading fields :\n\t(x,y,z) coordinates\n"
         "\t(alpha) ignored\nScanPlyHeader ERROR : Incomplete group (x,y,z) : property z missing\n"},
    };
    for (const auto& c : cases) {
        ReadResult run;
        plytest::ReadBytes(c.file, &run);
        EXPECT_FALSE(run.ok) << c.file;
        EXPECT_EQ(run.out, c.report);
        // The same text for all four cases, so telling them apart depends on the printed report
        // checked above.
        EXPECT_EQ(run.Error(), "(ReadPly) : invalid PLY header");
        EXPECT_EQ(run.points, nullptr);
        EXPECT_EQ(run.faces, nullptr);
    }
}

TEST(ReadPlyDeathTest, MissingFile)
{
    // A name that no test here writes. The file has to be absent for the open to fail.
    const std::string path = testing::TempDir() + "torvane_no_such_file.ply";
    // This message has no colon after "(ReadPly)", unlike the other fatal errors in these tests,
    // and the pattern is anchored at both ends, so the difference matters.
    EXPECT_EXIT(ExitAsAProgram([&] { plytest::ReadPath(path); }),
        testing::ExitedWithCode(1), "^Error: \\(ReadPly\\) Cannot open file : " + path + "\n$");
}

TEST(ReadPlyDeathTest, RejectedHeaderEndsTheProgram)
{
    // Declares a vertex property but none of x, y and z, and has no "end_header" line.
    const std::string path = plytest::WriteTemp("bad.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float w\n");
    // The pattern sees standard error only, so it matches the general message; the header
    // scanner's own explanation goes to standard output.
    EXPECT_EXIT(ExitAsAProgram([&] { plytest::ReadPath(path); }),
        testing::ExitedWithCode(1), "^Error: \\(ReadPly\\) : invalid PLY header\n$");
}

TEST(ReadPlyDeathTest, DataErrorsNameElementAndIndex)
{
    // The third value of the second vertex is the word "one". Vertices are numbered from 0, so the
    // message says "vertex 1". The vertex rows come before the face row, so the error is met
    // before a face is read.
    const std::string path = plytest::WriteTemp(
        "short.ply", plytest::File(Form::Ascii, "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                                                "element face 1\nproperty list uchar int vertex_indices\n",
                                   "0 0 0\n1 1 one\n3 0 1 0\n"));
    // A word that is no number is reported by element and index without the property's name,
    // unlike a number that does not fit its type, whose message names the property too.
    EXPECT_EXIT(ExitAsAProgram([&] { plytest::ReadPath(path); }),
        testing::ExitedWithCode(1), "^Error: \\(PLY_ReadAsciiPlyData\\) : vertex 1: value is not a valid float\n$");
}

} // namespace
