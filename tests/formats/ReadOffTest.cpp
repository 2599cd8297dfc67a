// The OFF reader: header forms, colours and normals, the values it hands
// over, its report, its refusals with their lines, memory on pipes and on
// every prefix.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FormatsTestSupport.h"
#include "MeshText.h"
#include "formats/ReadOff.h"

using formatstest::MeshRun;

namespace {

// Points and faces are compared by index, so every spelling below must list its vertices and faces
// in exactly this order. The comparison is exact but takes -0 as 0, which TabsAndReals relies on.
const std::vector<std::vector<float>> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Each face turns counter-clockwise seen from outside. Face 0, {0, 2, 1}, has edges (0,1,0) and
// (1,0,0) from its first corner, whose cross product is (0,0,-1), pointing away from the solid.
const std::vector<std::vector<uint32_t>> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

struct Spelling {
    // Becomes the last part of the test's name, so GoogleTest needs it unique and made of letters
    // and digits.
    const char* name;
    std::string text;
};

// All rows describe one tetrahedron, so a single set of expectations serves them all. A new row
// may change layout, number style, comments or face colours, but not geometry or order.
// FaceColours puts 3, 4, 1 and 0 extra values after the corners, and none of them may be taken for
// a corner.
const Spelling kSpellings[] = {
    {"Plain", "OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
    {"CountsOnTheHeaderLine", "OFF 4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
    {"NoEdgeCount", "OFF\n4 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
    {"CommentsAndBlankLines",
     "# made by hand\nOFF # header\n\n# counts next\n4 4 0 # edges unknown\n\n0 0 0 # origin\n1 0 0\n# between\n0 1 0\n"
     "0 0 1\n\n3 0 2 1\n   3 0 1 3\n3 0 3 2 # face 2\n3 1 2 3\n\n# the end\n"},
    {"Crlf", "OFF\r\n4 4 6\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n3 0 2 1\r\n3 0 1 3\r\n3 0 3 2\r\n3 1 2 3\r\n"},
    {"NoLastLineFeed", "OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3"},
    {"TabsAndReals", "OFF\n4\t4\t6\n0.0 0e3 -0\n1.0\t0 0\n+0 1E0 0\n0 0 10e-1\n3\t0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
    {"FaceColours",
     "OFF\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1 255 0 0\n3 0 1 3 0.5 0.5 0.5 1\n3 0 3 2 7\n3 1 2 3\n"},
};

class OffSpellingTest : public testing::TestWithParam<Spelling> {};

TEST_P(OffSpellingTest, GivesTheTetrahedron)
{
    // A block of 1 MiB takes in the whole text at once. With 16 bytes, lines and numbers are cut
    // by block ends, so a token has to be carried from one block into the next.
    for (size_t block : {size_t(1) << 20, size_t(16)}) {
        formatstest::BlockSize size(block);
        MeshRun run;
        formatstest::ReadBytes(GetParam().text, "tetra.off", &run);
        ASSERT_TRUE(run.ok) << run.Error() << "\n" << run.out;
        // The counts are asserted, not just expected, because the loops below index the arrays up
        // to 4.
        ASSERT_EQ(run.nPoints, 4);
        ASSERT_EQ(run.nFaces, 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Position(i), kTetraPoints[i]) << i;
        for (int f = 0; f < 4; ++f) EXPECT_EQ(run.Corners(f), kTetraFaces[f]) << f;
        // The other tests show how this value moves: point normals add 0x02 (0x43), point colours
        // add 0x10 (0x51), both give 0x53. Face colours leave it alone, as the FaceColours row
        // shows.
        EXPECT_EQ(run.mask, 0x41);
        EXPECT_EQ(run.faces[0].nz, -1.0f);
        // Face 3 is the slanted one, with normal (1,1,1) / sqrt(3), about 0.577 on each axis. The
        // bound of 0.5 on the next line rules out a zero normal, which would also have equal
        // parts, and one pointing inwards.
        EXPECT_EQ(run.faces[3].nx, run.faces[3].ny);
        EXPECT_GT(run.faces[3].nx, 0.5f);
    }
}

// The names make a failure readable, as in Forms/OffSpellingTest.GivesTheTetrahedron/Crlf, where
// GoogleTest would otherwise print an index.
INSTANTIATE_TEST_SUITE_P(Forms, OffSpellingTest, testing::ValuesIn(kSpellings),
                         [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

TEST(ReadOff, ColoursAndNormalsOfThePoints)
{
    // Shared by the three meshes below, so that only the header word and the vertex lines differ
    // between them.
    const std::string faces = "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
    MeshRun coff;
    // Vertex 0 gives its colour as integers, vertex 1 as reals. Vertices 1 and 2 carry a fourth
    // value, the alpha, which is counted but not kept: hence the 2 in the report line checked
    // below.
    formatstest::ReadBytes("COFF\n4 4 0\n0 0 0 255 0 51\n1 0 0 0.5 0.25 1 0.5\n0 1 0 0 0 0 255\n0 0 1 1 1 1\n" + faces,
                           "colour.off", &coff);
    ASSERT_TRUE(coff.ok) << coff.Error();
    EXPECT_EQ(coff.mask, 0x51);
    EXPECT_EQ(coff.points[0].red, 1.0f);
    EXPECT_EQ(coff.points[0].green, 0.0f);
    // Integer colours are divided by 255, so 51 becomes 0.2. The test divides in float as well,
    // which lets the comparison be exact.
    EXPECT_EQ(coff.points[0].blue, 51.0f / 255);
    EXPECT_EQ(coff.points[1].green, 0.25f);
    // "1 1 1" has no decimal point, so it is nearly black and not full white. Judging by size
    // alone would give 1.0 here.
    EXPECT_EQ(coff.points[3].blue, 1.0f / 255) << "integers are 0 to 255";
    EXPECT_NE(coff.out.find("File format    : COFF, vertex colours\n"), std::string::npos) << coff.out;
    EXPECT_NE(coff.out.find("Read past      : 2 vertex alpha values\n"), std::string::npos) << coff.out;

    // Normals that are not the faces' own: the file's are kept as PLY keeps nx ny nz.
    MeshRun noff;
    // The three numbers after the position are the normal. Vertex 0 has (-1,-1,-1), whose length
    // is not 1.
    formatstest::ReadBytes("NOFF\n4 4 0\n0 0 0 -1 -1 -1\n1 0 0 1 0 0\n0 1 0 0 1 0\n0 0 1 0 0.6 0.8\n" + faces,
                           "normals.off", &noff);
    ASSERT_TRUE(noff.ok) << noff.Error();
    EXPECT_EQ(noff.mask, 0x43);
    EXPECT_EQ(noff.points[3].ny, 0.6f);
    EXPECT_EQ(noff.points[3].nz, 0.8f);
    // Shows that the normal is not scaled to unit length: that would have given about -0.577.
    EXPECT_EQ(noff.points[0].nx, -1.0f);
    EXPECT_NE(noff.out.find("Normal processing : [vertex normal in OFF] face normals already correct.\n"),
              std::string::npos)
        << noff.out;

    MeshRun both;
    // With both present the normal comes before the colour. Vertex 0 reads as position 0 0 0,
    // normal -1 -1 -1, colour 10 20 30; the two checks on points[0] fail if the groups are
    // swapped.
    formatstest::ReadBytes("CNOFF\n4 4 0\n0 0 0 -1 -1 -1 10 20 30\n1 0 0 1 0 0 1 1 1\n0 1 0 0 1 0 0 0 0\n"
                           "0 0 1 0 0 1 0.5 0.5 0.5\n" + faces,
                           "both.off", &both);
    ASSERT_TRUE(both.ok) << both.Error();
    EXPECT_EQ(both.mask, 0x53);
    EXPECT_EQ(both.points[0].nz, -1.0f);
    EXPECT_EQ(both.points[0].blue, 30.0f / 255);
    EXPECT_EQ(both.points[3].red, 0.5f);
}

TEST(ReadOff, ReportOfASmallFile)
{
    MeshRun run;
    // Six quads on eight points. Only the first face has a colour, written as three numbers, and
    // the report counts it as 1: it counts coloured faces, not values.
    formatstest::ReadBytes("OFF\n# a cube\n8 6 12\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                           "4 0 3 2 1 200 200 200\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n",
                           "cube.off", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    // The whole report is compared, tabs and closing blank line included, so a change to its
    // wording or order has to be made here too.
    EXPECT_EQ(run.out,
              "ReadOFF\n"
              "Input OFF file : cube.off\n"
              "File format    : OFF\n"
              "Vertex count   : 8\n"
              "Face count     : 6\n"
              "Read past      : 1 face colour\n"
              "Coherence check:\n"
              "\tUnconnected points: 0 (vertex belonging to no face)\n"
              "\tUnshared edges    : 0 (imply holes)\n"
              "\tInverted facets   : 0 (imply wrong facets orientations)\n"
              "\tNormal tests      : Success (Good=1, Bad=0)\n"
              "ReadOFF completed.\n\n");
    EXPECT_EQ(run.mask, 0x41);
    // Quads stay quads, with the corners in the file's order; they are not split into triangles.
    EXPECT_EQ(run.Corners(0), (std::vector<uint32_t>{0, 3, 2, 1}));
    EXPECT_EQ(run.Corners(5), (std::vector<uint32_t>{3, 0, 4, 7}));
}

TEST(ReadOff, FacesTheRecordsCannotHoldAreRemoved)
{
    std::string text = "OFF\n300 4 0\n";
    // Vertex i lies at (i % 17, i / 17, i % 5), so no two coincide: vertex 40 is at (6, 2, 0).
    for (int i = 0; i < 300; ++i) text += std::to_string(i % 17) + " " + std::to_string(i / 17) + " " + std::to_string(i % 5) + "\n";
    // One face line with 300 corners, 0 to 299. All its indices are valid, so it is removed for
    // its corner count alone and not refused for a bad index.
    std::string wide = "300";
    for (int i = 0; i < 300; ++i) wide += " " + std::to_string(i);
    // The faces to be dropped, with 300 and 2 corners, stand between two good triangles. The last
    // triangle must therefore move from index 3 to index 1 with its own corners.
    text += "3 0 1 17\n" + wide + "\n2 4 5\n3 20 21 40\n";
    MeshRun run;
    formatstest::ReadBytes(text, "wide.off", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nFaces, 2);
    // Two separate triangles enclose nothing, so either orientation is accepted. If the report
    // says the normals were inverted, both corner lists must be reversed; if not, both must be as
    // written.
    const bool turned = run.out.find("face normals inverted") != std::string::npos;
    EXPECT_EQ(run.Corners(0), turned ? (std::vector<uint32_t>{17, 1, 0}) : (std::vector<uint32_t>{0, 1, 17}));
    EXPECT_EQ(run.Corners(1), turned ? (std::vector<uint32_t>{40, 21, 20}) : (std::vector<uint32_t>{20, 21, 40}));
    EXPECT_NE(run.out.find("\tRemoved faces     : 2 (fewer than 3 or more than 255 corners"), std::string::npos) << run.out;
}

TEST(ReadOff, RefusalsNameTheLineAndWhatWasExpected)
{
    const std::string head = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n";
    const struct {
        std::string text;
        // The text after "(ReadOFF) bad.off ". Vertices, faces and corner indices in it count from
        // 0, lines from 1.
        const char* error;
    } rows[] = {
        {"OFF BINARY\n3 1 0\n", "line 1 : binary OFF is not read"},
        {"OFF\nBINARY\n", "line 2 : binary OFF is not read"},
        {"4OFF\n3 1 0\n", "line 1 : the \"4OFF\" form is not read (the reader takes OFF, COFF, NOFF and CNOFF)"},
        {"STOFF\n3 1 0\n", "line 1 : the \"STOFF\" form is not read (the reader takes OFF, COFF, NOFF and CNOFF)"},
        {"OFF\n", "line 2 : the file ends before the vertex and face counts"},
        {"OFF\n3\n", "line 2 : expected the vertex, face and edge counts, found only 1"},
        {"OFF\n3 1 0 7\n", "line 2 : expected the vertex, face and edge counts, found \"7\""},
        {"OFF\n3 x 0\n", "line 2 : expected the vertex, face and edge counts, found \"x\""},
        {"OFF\n-3 1 0\n", "line 2 : negative vertex count (-3)"},
        {"OFF\n3 -1 0\n", "line 2 : negative face count (-1)"},
        {"OFF\n3000000000 1 0\n", "line 2 : vertex count 3000000000 is more than 2147483647"},
        {"OFF\n100000000 1 0\n0 0 0\n", "line 2 : vertex count 100000000 is more than the file can hold"},
        {"OFF\n1 100000000 0\n0 0 0\n", "line 2 : face count 100000000 is more than the file can hold"},
        {"OFF\n3 1 0\n0 0 0\n1 0\n0 1 0\n3 0 1 2\n", "line 4 : expected 3 numbers for vertex 1, found 2"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0 1\n0 1 0\n3 0 1 2\n", "line 4 : expected 3 numbers for vertex 1, found more"},
        {"OFF\n3 1 0\n0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n", "line 4 : expected a number for vertex 1, found \"zero\""},
        {"OFF\n3 1 0\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", "line 4 : coordinate y of vertex 1 is not a finite number (nan)"},
        {"NOFF\n1 0 0\n0 0 0 0 inf 0\n", "line 3 : normal y of vertex 0 is not a finite number (inf)"},
        {"COFF\n1 0 0\n0 0 0 255 256 0\n", "line 3 : colour value 256 of vertex 0 is outside 0 to 255"},
        {"COFF\n1 0 0\n0 0 0 1 1\n", "line 3 : expected 6 numbers for vertex 0, found 5"},
        {head + "3 0 1 3\n", "line 6 : corner index 3 of face 0 is not below the vertex count 3"},
        {head + "3 0 -1 2\n", "line 6 : corner index -1 of face 0 is not below the vertex count 3"},
        {head + "3 0 1\n", "line 6 : expected 3 corner indices for face 0, found 2"},
        {head + "three 0 1 2\n", "line 6 : expected the corner count of face 0, found \"three\""},
        {head + "-3 0 1 2\n", "line 6 : negative corner count (-3) of face 0"},
        {head + "3 0 1 2.5\n", "line 6 : expected a corner index of face 0, found \"2.5\""},
        {head + "3 0 1 2 1 1 1 1 1\n", "line 6 : more than 4 colour values after the corners of face 0"},
        {head + "3 0 1 2 red\n", "line 6 : expected a number after the corners of face 0, found \"red\""},
        {head + "3 0 1 2\n3 0 1 2\n", "line 7 : more data after the last face: \"3\""},
        {"OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "line 7 : the file ends after 1 of 2 faces"},
        {"OFF\n3 1 0\n0 0 0\n\n# long enough for the counts' shortest lines\n",
         "line 6 : the file ends after 1 of 3 vertices"},
        {"OFF\n1 0 0\n0 0 " + std::string(600, '1') + "\n",
         "line 3 : expected a number for vertex 0, found a token of more than 512 bytes"},
    };
    for (const auto& r : rows) {
        // The message and line must not depend on the block size. The 600-digit token spans many
        // 16-byte blocks and must still be refused for passing 512 bytes.
        for (size_t block : {size_t(1) << 20, size_t(16)}) {
            formatstest::BlockSize size(block);
            MeshRun run;
            // Naming ReadOffStream sends every row to the OFF reader, whatever its first bytes
            // look like.
            formatstest::ReadBytes(r.text, "bad.off", &run, ReadOffStream);
            EXPECT_FALSE(run.ok) << r.text;
            EXPECT_EQ(run.Error(), std::string("(ReadOFF) bad.off ") + r.error) << r.text;
            // A refusal hands over no arrays, even when vertices had already been read, so the
            // caller has nothing to free.
            EXPECT_EQ(run.points, nullptr);
            EXPECT_EQ(run.faces, nullptr);
        }
    }
}

TEST(ReadOff, EveryPrefixReadsOrFailsCleanly)
{
    // Comments, signs, exponents, alpha values and both line endings are mixed so that the cuts
    // fall inside each of them. Vertex 7, for example, is "7 1.5 -0e-1 35 0.5 1 128" with CR LF.
    std::string file = "# prefix test\nCOFF\n# counts\n48 40 0\n";
    for (int i = 0; i < 48; ++i)
        file += std::to_string(i) + " " + std::to_string(i % 3) + ".5 -" + std::to_string(i % 7) + "e-1 " +
                std::to_string(i * 5 % 256) + " 0.5 1" + (i % 2 ? " 128\r\n" : "\n");
    // Every third face is a quad using f + 5. The largest index is 39 + 5 = 44, below the 48
    // vertices, so no face is refused for its indices.
    for (int f = 0; f < 40; ++f)
        file += (f % 3 ? "3 " : "4 ") + std::to_string(f) + " " + std::to_string(f + 1) + " " + std::to_string(f + 2) +
                (f % 3 ? "" : " " + std::to_string(f + 5)) + (f % 4 ? "\n" : " 255 0 0 # red\n");
    for (size_t n = 0; n <= file.size(); ++n) {
        // Block sizes run from 16 to 63, moving the block ends as the cut moves.
        formatstest::BlockSize size(16 + n % 48);
        MeshRun run;
        formatstest::ReadBytes(file.substr(0, n), "prefix.off", &run, ReadOffStream);
        if (run.ok) {
            // Only a file cut inside its last number still reads.
            EXPECT_GT(n + 12, file.size()) << n;
            // The last line is "4 39 40 41 44". Cut to "4 39 40 41 4" it is still a valid quad, so
            // such a prefix reads with all 40 faces; one byte less leaves a corner missing and it
            // must fail.
            EXPECT_EQ(run.nFaces, 40) << n;
            continue;
        }
        EXPECT_EQ(run.points, nullptr) << n;
        EXPECT_EQ(run.faces, nullptr) << n;
        // 20 is the length of "(ReadOFF) prefix.off". What follows, such as the line, changes with
        // the cut and is not compared.
        EXPECT_EQ(run.status.context.compare(0, 20, "(ReadOFF) prefix.off"), 0) << n << " " << run.Error();
    }
}

TEST(ReadOff, LongStreamOfUnknownSizeReadsAsTheFile)
{
    const std::string text = meshtext::Off(shapes::Subdivided(30000, 2));
    MeshRun file, pipe;
    formatstest::ReadBytes(text, "torus.off", &file);
    // Both runs get the same file name because it is printed in the report, and the two reports
    // are compared below.
    formatstest::ReadThroughPipe(text, "torus.off", &pipe);
    formatstest::ExpectSameMesh(file, pipe, "pipe");
    EXPECT_EQ(file.out, pipe.out);
    EXPECT_EQ(file.mask, 0x41) << file.out;
}

// A few bytes that promise 10^8 vertices and faces, through a pipe whose size
// cannot be told: the reader fails at the end of the bytes, having taken
// memory for what arrived, not for what was promised.
void ReadPromiseUnderLimit()
{
    // 64 MiB of address space, soft and hard limit alike. Three floats for each of 10^8 vertices
    // would already need 1.2 GB, so reserving by the promised count cannot succeed.
    struct rlimit limit = {size_t(64) << 20, size_t(64) << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(5);
    MeshRun run;
    formatstest::ReadThroughPipe("OFF\n100000000 100000000 0\n0 0 0\n1 0 0\n", "promise.off", &run, ReadOffStream);
    // EXPECT_EXIT matches its pattern against the child's stderr, so the error has to be printed
    // there.
    std::fprintf(stderr, "%s", run.Error().c_str());
    // Exit codes tell the outcomes apart: 3 for the expected refusal, 8 if the mesh was read, 5
    // above if the limit could not be set.
    std::exit(run.ok ? 8 : 3);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That test sits in
// an #if of its own because a preprocessor without __has_feature could not parse the call.
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(ReadOffDeathTest, PipePromisingMillionsUnderALimit)
{
    if (kAsan) GTEST_SKIP() << "RLIMIT_AS cannot be combined with AddressSanitizer's shadow memory";
    EXPECT_EXIT(ReadPromiseUnderLimit(), testing::ExitedWithCode(3),
                "^\\(ReadOFF\\) promise.off line 5 : the file ends after 2 of 100000000 vertices$");
}

} // namespace
