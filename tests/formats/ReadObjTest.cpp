// The OBJ reader: the forms real files take, the values it hands over, its
// report, its refusals with their lines, and memory safety on every prefix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FormatsTestSupport.h"
#include "MeshText.h"
#include "formats/ReadObj.h"

using formatstest::MeshRun;

namespace {

// A closed tetrahedron wound outwards: the points and corner lists every
// spelling below must give.
const std::vector<std::vector<float>> kTetraPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Indices from 0, each one less than in the OBJ text: "f 1 3 2" becomes {0, 2, 1}. The comparison
// is exact, so a spelling must keep the first corner too; a rotated list such as {2, 1, 0} would
// fail.
const std::vector<std::vector<uint32_t>> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// One way of writing the tetrahedron. The name becomes part of a GoogleTest name, so it must be
// unique and made of letters and digits.
struct Spelling {
    const char* name;
    std::string text;
};

// Relative indices count back from the points read so far. In "Relative", "f -3 -1 -2" comes after
// three points and means 1 3 2; once the fourth is read, "f -4 -3 -1" means 1 2 4.
// "FacesBeforePoints" uses indices from the front, which can point to vertices still to come.
const Spelling kSpellings[] = {
    {"Plain", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"},
    {"Slashes",
     "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvn 0 0 1\n"
     "f 1/1 3/2 2/1\nf 1//1 2//1 4//1\nf 1/2/1 4/1/1 3/2/1\nf 2/1/1 3//1 4\n"},
    {"Relative",
     "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -1 -2\nv 0 0 1\nf -4 -3 -1\nf -4 -1 -2\nf -3 -2 -1\n"},
    {"Crlf", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 0 0 1\r\nf 1 3 2\r\nf 1 2 4\r\nf 1 4 3\r\nf 2 3 4\r\n"},
    {"NoLastLineFeed", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4"},
    {"Continuations",
     "v 0 0 \\\n0\nv 1 \\\r\n 0 0\nv 0 1 0\nv 0 0 1\nf 1 \\\n3 2\nf 1 2 4 \\\n\nf 1 4 3\nf 2\\\n 3 4\n"},
    {"CommentsBlanksAndTabs",
     "# made by hand\n\n  \t\nv\t0 0 0 # origin\nv 1 0 0\n#v 9 9 9\nv 0 1 0\nv 0 0 1\n\n"
     "f 1 3 2#tight\nf\t1 2 4\n   f 1 4 3\nf 2 3 4 # last\n# the end"},
    {"GroupsAndMaterials",
     "mtllib a.mtl b.mtl\no tetra\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\ng base\nusemtl red\ns off\nf 1 3 2\n"
     "g sides\nusemtl blue\ns 1\nf 1 2 4\nf 1 4 3\nf 2 3 4\nl 1 2\np 3\nvp 0.5\ncstype bezier\n"},
    {"WeightsAndExponents", "v 0 0 0 1\nv 1e0 0 0 0.5\nv 0 +1 0 1\nv 0 0 10E-1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"},
    {"FacesBeforePoints", "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"},
};

// Empty on purpose: it gives TEST_P a fixture carrying the Spelling parameter.
class ObjSpellingTest : public testing::TestWithParam<Spelling> {};

TEST_P(ObjSpellingTest, GivesTheTetrahedron)
{
    // A block of 1 MiB holds a whole text at once. One of 16 bytes makes statements, numbers and
    // continuations run across block ends, and the result must not change.
    for (size_t block : {size_t(1) << 20, size_t(16)}) {
        // A named object, so that it lives to the end of the pass; a nameless temporary would be
        // gone before ReadBytes runs.
        formatstest::BlockSize size(block);
        MeshRun run;
        formatstest::ReadBytes(GetParam().text, "tetra.obj", &run);
        // Stops here on failure, since the checks below index the arrays.
        ASSERT_TRUE(run.ok) << run.Error() << "\n" << run.out;
        ASSERT_EQ(run.nPoints, 4);
        ASSERT_EQ(run.nFaces, 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Position(i), kTetraPoints[i]) << i;
        for (int f = 0; f < 4; ++f) EXPECT_EQ(run.Corners(f), kTetraFaces[f]) << f;
        // An exact match, so the colour bit 0x10 must be clear as well. The texture coordinates,
        // normals and fourth numbers that some spellings carry add no bit.
        EXPECT_EQ(run.mask, 0x41) << "coordinates, coherent";
        // Face 0 lies in z = 0 and faces outwards, down.
        EXPECT_EQ(run.faces[0].nx, 0.0f);
        // A zero of either sign passes, as -0.0f equals 0.0f.
        EXPECT_EQ(run.faces[0].ny, 0.0f);
        EXPECT_EQ(run.faces[0].nz, -1.0f);
        // Derived point normals: the origin's is the normalised sum of its three faces' normals.
        const float third = 1.0f / std::sqrt(3.0f);
        // The faces at the origin have normals (0, 0, -1), (0, -1, 0) and (-1, 0, 0). Their sum
        // (-1, -1, -1) has length sqrt(3), so each component is about -0.577. The tolerance leaves
        // room for rounding in the division.
        EXPECT_NEAR(run.points[0].nx, -third, 1e-6);
        EXPECT_NEAR(run.points[0].nz, -third, 1e-6);
        // The corner lists lie one after another in a single block, three indices per triangle,
        // with no gaps.
        for (int f = 1; f < 4; ++f) EXPECT_EQ(run.faces[f].pVertex, run.faces[f - 1].pVertex + 3);
    }
}

// Names the cases after their spelling, as in GivesTheTetrahedron/Crlf, instead of by number, so a
// failure tells which form broke.
INSTANTIATE_TEST_SUITE_P(Forms, ObjSpellingTest, testing::ValuesIn(kSpellings),
                         [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

TEST(ReadObj, PolygonsKeepTheirCornersInOrder)
{
    // A closed pentagonal prism wound outwards: two pentagons (the top one
    // written over two lines) and five quads.
    const std::string prism =
        "v 2 0 0\nv 1 2 0\nv -1 2 0\nv -2 0 0\nv 0 -2 0\nv 2 0 1\nv 1 2 1\nv -1 2 1\nv -2 0 1\nv 0 -2 1\n"
        "f 6 7 8 \\\n 9 10\nf 5 4 3 2 1\nf 1 2 7 6\nf 2 3 8 7\nf 3 4 9 8\nf 4 5 10 9\nf 5 1 6 10\n";
    MeshRun run;
    formatstest::ReadBytes(prism, "prism.obj", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nPoints, 10);
    ASSERT_EQ(run.nFaces, 7);
    // The coherent bit also shows that the solid was wound outwards as read. A mesh that had to be
    // turned would have its corner lists reversed, and the lists below would not match.
    EXPECT_EQ(run.mask, 0x41) << run.out;
    EXPECT_EQ(run.Corners(0), (std::vector<uint32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(run.Corners(1), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(run.Corners(6), (std::vector<uint32_t>{4, 0, 5, 9}));
    // The step is the previous face's own corner count: face 1 starts at 5, face 2 at 10, face 3
    // at 14.
    for (int f = 1; f < 7; ++f) EXPECT_EQ(run.faces[f].pVertex, run.faces[f - 1].pVertex + run.faces[f - 1].nVertex);
    EXPECT_EQ(run.faces[0].nz, 1.0f);
    EXPECT_EQ(run.faces[1].nz, -1.0f);
    EXPECT_EQ(run.Position(2), (std::vector<float>{-1, 2, 0}));
}

// Colours are all or nothing. Six numbers after "v" are a position and r g b, and bit 0x10 of the
// mask says whether the points' colours are set.
TEST(ReadObj, ColoursAreKeptWhenEveryPointHasThem)
{
    MeshRun all;
    formatstest::ReadBytes("v 0 0 0 1 0 0.5\nv 1 0 0 0 1 0\nv 0 1 0 0.25 0.25 1\nf 1 2 3\n", "rgb.obj", &all);
    ASSERT_TRUE(all.ok) << all.Error();
    EXPECT_EQ(all.mask & 0x10, 0x10);
    // Exact comparison works because 0.25, 0.5 and 1 have exact float forms.
    EXPECT_EQ(all.points[0].red, 1.0f);
    EXPECT_EQ(all.points[0].blue, 0.5f);
    EXPECT_EQ(all.points[2].red, 0.25f);
    EXPECT_EQ(all.points[2].blue, 1.0f);
    EXPECT_NE(all.out.find("Colours        : r g b on every vertex\n"), std::string::npos) << all.out;

    // One coloured point among three is no error: the file reads, the mask leaves the bit clear,
    // and the report says how many points had colours.
    MeshRun some;
    formatstest::ReadBytes("v 0 0 0 1 0 0.5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "some.obj", &some);
    ASSERT_TRUE(some.ok) << some.Error();
    EXPECT_EQ(some.mask & 0x10, 0);
    EXPECT_NE(some.out.find("Colours        : on 1 of 3 vertices only, not used\n"), std::string::npos) << some.out;
}

TEST(ReadObj, ReportOfASmallFile)
{
    // Holds each kind of statement the "Read past" line counts, some once and some several times,
    // so that both "1 object name" and "2 groups" are worded. "s off" counts as the one smoothing
    // group.
    const std::string cube =
        "# a unit cube\nmtllib cube.mtl\no cube\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
        "g bottom\nusemtl grey\ns off\nf 1/1/1 4/4/1 3/3/1 2/2/1\n"
        "g sides\nusemtl white\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1//3 2//3 6//3 5//3\nf 2//4 3//4 7//4 6//4\n"
        "f 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n";
    MeshRun run;
    formatstest::ReadBytes(cube, "cube.obj", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    // The whole report is compared, tabs, alignment and closing blank line included. The zeros for
    // unconnected points and unshared edges hold because the six quads close the cube.
    EXPECT_EQ(run.out,
              "ReadOBJ\n"
              "Input OBJ file : cube.obj\n"
              "Vertex count   : 8\n"
              "Face count     : 6\n"
              "Read past      : 4 texture coordinates, 6 normals, 1 object name, 2 groups, 1 smoothing group, "
              "2 material uses, 1 material library\n"
              "Coherence check:\n"
              "\tUnconnected points: 0 (vertex belonging to no face)\n"
              "\tUnshared edges    : 0 (imply holes)\n"
              "\tInverted facets   : 0 (imply wrong facets orientations)\n"
              "\tNormal tests      : Success (Good=1, Bad=0)\n"
              "ReadOBJ completed.\n\n");
    EXPECT_EQ(run.mask, 0x41);
}

TEST(ReadObj, InsideOutFileIsTurnedAndSaysSo)
{
    // The tetrahedron wound inwards: the shared last stage turns it round.
    MeshRun run;
    // Each face is the outward one with two corners exchanged, so the winding is wrong throughout
    // but consistent, which the shared stage can put right by turning the whole mesh.
    formatstest::ReadBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 4 2\nf 1 3 4\nf 2 4 3\n", "in.obj", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    EXPECT_NE(run.out.find("\tNormal tests      : Failed (Good=0, Bad=1)\nNormal processing : vertex normals inverted.\n"
                           "Normal processing : face normals inverted.\n"),
              std::string::npos)
        << run.out;
    // Turning reverses the whole list, {0, 1, 2} to {2, 1, 0}. Swapping the last two corners would
    // give the same winding but another first corner, and would fail here.
    EXPECT_EQ(run.Corners(0), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(run.faces[0].nz, -1.0f);
}

// Faces the records cannot hold are read (every index checked), then removed
// by the shared stage with its line; the others keep their place in order.
TEST(ReadObj, FacesOfMoreThan255CornersAndOfFewerThanThreeAreRemoved)
{
    std::string text;
    for (int i = 0; i < 300; ++i) text += "v " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    std::string big = "f";
    for (int i = 1; i <= 300; ++i) big += " " + std::to_string(i);
    text += "f 1 2 3\n" + big + "\nf 4 5\nf 7 8 9\n";
    MeshRun run;
    formatstest::ReadBytes(text, "wide.obj", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nFaces, 2);
    // The points lie in a plane: the normal test fails and every face is turned.
    ASSERT_NE(run.out.find("Normal processing : face normals inverted.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.Corners(0), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(run.Corners(1), (std::vector<uint32_t>{8, 7, 6}));
    // The second kept face follows the first directly: the 302 indices of the removed faces leave
    // no gap in the block.
    EXPECT_EQ(run.faces[1].pVertex, run.faces[0].pVertex + 3);
    // The report counts the faces as the file has them, before removal, while nFaces is what
    // remains: 4 read, 2 removed, 2 handed over.
    EXPECT_NE(run.out.find("Face count     : 4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tRemoved faces     : 2 (fewer than 3 or more than 255 corners"), std::string::npos) << run.out;

    MeshRun bad;
    formatstest::ReadBytes(text + big + " 301\n", "wide.obj", &bad);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.Error(), "(ReadOBJ) wide.obj line 305 : vertex index 301 is beyond the 300 points of the file");
}

TEST(ReadObj, RefusalsNameTheLineAndWhatWasExpected)
{
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {"v 1 2\n", "line 1 : expected 3 numbers after \"v\", found 2"},
        {"v 1 2 3 4 5\n", "line 1 : expected 3, 4 or 6 numbers after \"v\", found 5"},
        {"v 1 2 3 4 5 6 7\n", "line 1 : expected 3, 4 or 6 numbers after \"v\", found more"},
        {"# x\nv 1 2 abc\n", "line 2 : expected a number after \"v\", found \"abc\""},
        {"v 1 2 3,5\n", "line 1 : expected a number after \"v\", found \"3,5\""},
        {"v 1 \x01\x7F 3\n", "line 1 : expected a number after \"v\", found \"\\x01\\x7F\""},
        {"v 1 2 " + std::string(600, '7') + "\n", "line 1 : expected a number after \"v\", found a token of more than 512 bytes"},
        {"v nan 0 0\n", "line 1 : coordinate x is not a finite number (nan)"},
        {"v 0 1e999 0\n", "line 1 : coordinate y is not a finite number (inf)"},
        {"v 0 0 -inf\n", "line 1 : coordinate z is not a finite number (-inf)"},
        {tri + "f 1 2 x\n", "line 4 : expected a corner (i, i/t, i//n or i/t/n) after \"f\", found \"x\""},
        {tri + "f 1 2 3/4/5/6\n", "line 4 : expected a corner (i, i/t, i//n or i/t/n) after \"f\", found \"3/4/5/6\""},
        {tri + "f 1 2 3/\n", "line 4 : expected a corner (i, i/t, i//n or i/t/n) after \"f\", found \"3/\""},
        {tri + "f 1 2 0\n", "line 4 : vertex index 0 (indices count from 1)"},
        {tri + "f -1 -2 -4\n", "line 4 : relative index -4 reaches before the first point (3 so far)"},
        {"f -1 -2 -3\n" + tri, "line 1 : relative index -1 reaches before the first point (0 so far)"},
        {tri + "f 1 2 3\n\nf 2 3 4\nf 1 2 3\nf 1 2 7\n", "line 6 : vertex index 4 is beyond the 3 points of the file"},
        {"f 1 2 5\nf 1 2 4\n" + tri, "line 1 : vertex index 5 is beyond the 3 points of the file"},
        {tri + "f 1 2 99999999999\n", "line 4 : vertex index 99999999999 is beyond 2147483647"},
        {tri + "vx 1 2 3\n", "line 4 : \"vx\" is not an OBJ statement"},
        {"v 0 0 0\nv 1 \\\n 1 \\\n1\nhello\n", "line 5 : \"hello\" is not an OBJ statement"},
        {"\xEF\xBB\xBFv 0 0 0\n", "line 1 : \"\\xEF\\xBB\\xBFv\" is not an OBJ statement"},
        {std::string(700, 'q') + "\n", "line 1 : expected a statement, found \"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...\""},
    };
    for (const auto& r : rows) {
        // With 16-byte blocks the tokens of 600 and 700 bytes span many blocks, and the message
        // must be the same as when they are read at once.
        for (size_t block : {size_t(1) << 20, size_t(16)}) {
            formatstest::BlockSize size(block);
            MeshRun run;
            formatstest::ReadBytes(r.text, "bad.obj", &run);
            EXPECT_FALSE(run.ok) << r.text;
            EXPECT_EQ(run.Error(), std::string("(ReadOBJ) bad.obj ") + r.error) << r.text;
            // A refused file hands over no arrays, even when good points came before the bad line.
            EXPECT_EQ(run.points, nullptr);
            EXPECT_EQ(run.faces, nullptr);
            // The two opening lines are printed before the statements are read, so they stay;
            // nothing after them is, and the error does not go to stdout.
            EXPECT_EQ(run.out, "ReadOBJ\nInput OBJ file : bad.obj\n");
        }
    }
}

// Every prefix of a file either reads (an OBJ cut at a line end, or inside a
// number, is still one) with the records' invariants, or fails cleanly; each
// is a copy of exactly its bytes, so that a read past it is an overrun the
// address sanitizer sees.
TEST(ReadObj, EveryPrefixReadsOrFailsCleanly)
{
    // Long enough for the input to be read in several blocks.
    std::string file = "# prefix test\nmtllib m.mtl\n";
    // Each round adds four points, and its faces use relative indices from -4 to -1, so they refer
    // to that round's own points wherever the file is cut. The rounds mix colours, slashes, a
    // continuation, a carriage return and a comment, so cuts fall inside each of these.
    for (int i = 0; i < 24; ++i)
        file += "v 0 0 " + std::to_string(i) + "\nv 1 0 0 0.5 0.25 1\nv 0 1 0\nv 0 0 1\nvt 0.5 0.5\nvn 0 0 1\n"
                "g one\nf -4/1/1 -2/1/1 -3/1/1\nf -4//1 -3//1 -1//1\nf -4 -1 \\\n -2\r\nf -3 -2 -1 # done\n";
    // Runs from the empty file to the whole one, both included.
    for (size_t n = 0; n <= file.size(); ++n) {
        // Block sizes go from 16 to 63 and start over: n = 47 reads with 63, n = 48 with 16 again.
        // Block ends thus move against the text from one prefix to the next.
        formatstest::BlockSize size(16 + n % 48);
        MeshRun run;
        // Names the OBJ reader itself, so a short or empty prefix is judged by it and not refused
        // as no mesh.
        formatstest::ReadBytes(file.substr(0, n), "prefix.obj", &run, ReadObjStream);
        if (!run.ok) {
            EXPECT_EQ(run.points, nullptr) << n;
            EXPECT_EQ(run.faces, nullptr) << n;
            // 20 is the length of "(ReadOBJ) prefix.obj". What follows varies with the cut and is
            // not compared.
            EXPECT_EQ(run.status.context.compare(0, 20, "(ReadOBJ) prefix.obj"), 0) << n << " " << run.Error();
            continue;
        }
        // A prefix that ends before its first face may have none, and the loop then checks
        // nothing. A face cut down to two corners must not appear here, as the records handed over
        // have at least three.
        for (int f = 0; f < run.nFaces; ++f) {
            ASSERT_GE(run.faces[f].nVertex, 3) << n;
            for (uint32_t c : run.Corners(f)) ASSERT_LT(c, static_cast<uint32_t>(run.nPoints)) << n;
            if (f) {
                ASSERT_EQ(run.faces[f].pVertex, run.faces[f - 1].pVertex + run.faces[f - 1].nVertex) << n;
            }
        }
    }
}

TEST(ReadObj, LongStreamOfUnknownSizeReadsAsTheFile)
{
    // Several times the arrays' first blocks: points, faces and the index
    // block all grow, and the index block moves, while lines arrive.
    const std::string text = meshtext::Obj(shapes::Shuffled(shapes::TorusWithFaces(30000), 3));
    // The same bytes twice: the pipe cannot tell its size beforehand, so storage has to grow as
    // data comes in. Both runs get the same name, so even the reports must be equal.
    MeshRun file, pipe;
    formatstest::ReadBytes(text, "torus.obj", &file);
    formatstest::ReadThroughPipe(text, "torus.obj", &pipe);
    formatstest::ExpectSameMesh(file, pipe, "pipe");
    EXPECT_EQ(file.out, pipe.out);
    const shapes::Shape torus = shapes::Shuffled(shapes::TorusWithFaces(30000), 3);
    ASSERT_EQ(file.nPoints, torus.Points());
    // Samples the faces at wide steps to keep the test quick. The torus built again must be the
    // same shape, which rests on Shuffled giving the same order for the same arguments. Its
    // corners count from 0; Obj added 1 and the reader took it off.
    for (int f = 0; f < file.nFaces; f += 997)
        EXPECT_EQ(file.Corners(f), (std::vector<uint32_t>(torus.tri.begin() + 3 * f, torus.tri.begin() + 3 * f + 3)));
    // The floats must come back exactly: meshtext writes the shortest digits that read back to the
    // same value.
    for (int i = 0; i < file.nPoints; i += 991)
        EXPECT_EQ(file.Position(i), (std::vector<float>(torus.xyz.begin() + 3 * i, torus.xyz.begin() + 3 * i + 3)));
}

} // namespace
