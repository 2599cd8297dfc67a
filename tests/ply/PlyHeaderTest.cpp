// The header scan on its own: results, report lines, layout, and where it
// leaves the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PlyTestSupport.h"
#include "ply/PlyInternal.h"
#include "ply/readPLY.h"

namespace {

// Feeds header text to PLY_ScanPlyHeader from memory and pins the result code, the printed report,
// the decoded fields and the first byte left in the stream. ScanText does the work for the tests:
// it opens the text as a stream, captures what the scan prints and fills a Scan, whose starting
// values show which outputs the scan wrote. Most headers here are one line of words separated by
// blanks; line ends matter only where comment lines or the end of the header are tested. Tests
// look at the result first, because the other fields mean little after a refusal.
struct Scan {
    char result = 0;
    std::string out;
    // No header here declares -9, so a field still holding it was left alone by the scan.
    // CommentWordsAndCounts relies on this for the vertex count.
    int endian = -9, ascii = -9, nPoints = -9, nFaces = -9, nGroups = -9;
    uint8_t types[5] = {0, 0, 0, 0, 0};
    int positions[5] = {-1, -1, -1, -1, -1};
    PLY_LAYOUT layout;
    int next = EOF;  // the byte after the scan
};

// A failed ASSERT in here returns from this helper only. The calling test goes on with the
// starting values, where result is 0, so its own check of result must stop it.
void ScanText(const std::string& text, Scan* s)
{
    // An empty text takes a temporary file, since fmemopen may refuse a size of zero. The
    // const_cast holds because the stream is opened for reading only, and text outlives the
    // stream, which is closed before the return.
    FILE* f = text.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    ASSERT_NE(f, nullptr);
    // Capturing starts after the check on f, so that an early return does not leave stdout
    // captured for the tests that follow.
    testing::internal::CaptureStdout();
    s->result = PLY_ScanPlyHeader(f, &s->endian, &s->ascii, &s->nPoints, &s->nFaces, &s->nGroups, s->types,
                                  s->positions, &s->layout);
    std::fflush(stdout);
    s->out = testing::internal::GetCapturedStdout();
    // This read has to follow the scan directly: it shows how far the scan consumed the stream.
    s->next = std::getc(f);
    std::fclose(f);
}

// Ends right at end_header, with no line end, so that each test can append what should follow it.
// It declares two vertex groups, coordinates and then colour, and one face.
const std::string kHeader =
    "ply\nformat binary_little_endian 1.0\ncomment two words\nelement vertex 3\n"
    "property float x\nproperty float y\nproperty float z\n"
    "property uchar red\nproperty uchar green\nproperty uchar blue\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header";

// RunStages in PlyFacePassTest.cpp passes the stream from the scan straight to the data readers,
// so they start at this unread line end. A scan that consumed it would shift where they begin.
TEST(PlyHeader, AcceptsAndLeavesTheLineEndUnread)
{
    Scan s;
    ScanText(kHeader + "\n", &s);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.out,
              "File format    : binary & little-endian\nVertex count   : 3\nReading fields :\n"
              "\t(x,y,z) coordinates\n\tcolor\nFaces count    : 1\n");
    EXPECT_EQ(s.endian, 1);
    EXPECT_EQ(s.ascii, 0);
    EXPECT_EQ(s.nPoints, 3);
    EXPECT_EQ(s.nFaces, 1);
    EXPECT_EQ(s.nGroups, 2);
    // Both arrays are indexed by slot. Positions count groups and not properties: colour is 1, the
    // second group, although red is the fourth property. Slots whose group is absent keep type 0
    // and position -1.
    const uint8_t types[5] = {4, 0, 1, 0, 0};
    const int positions[5] = {0, -1, 1, -1, -1};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(s.types[k], types[k]) << k;
        EXPECT_EQ(s.positions[k], positions[k]) << k;
    }
    EXPECT_EQ(s.next, '\n');
}

// The whole header stands on one line, so the scan must go by words and not by lines. A vertex
// count of 0 is accepted, and without a face element nFaces is set to 0 and does not stay at -9.
TEST(PlyHeader, FormatCodes)
{
    const struct {
        const char* word;
        int endian, ascii;
    } rows[] = {{"binary_big_endian", 0, 0}, {"binary_little_endian", 1, 0}, {"ascii", 2, 1}};
    for (const auto& r : rows) {
        Scan s;
        ScanText(std::string("ply format ") + r.word + " 1.0 element vertex 0 property float x property float y "
                                                       "property float z end_header",
                 &s);
        ASSERT_EQ(s.result, 1) << r.word;
        EXPECT_EQ(s.endian, r.endian);
        EXPECT_EQ(s.ascii, r.ascii);
        EXPECT_EQ(s.nFaces, 0) << "the vertex element is the last";
    }
}

// The scan reports a type twice: as a small code in types and as a PlyScalar in the layout. The
// code is 0 for several words the layout does resolve, for example double, which gives code 0 but
// PLY_SCALAR_FLOAT64, so code 0 does not tell which type was declared.
TEST(PlyHeader, TypeCodesAndDeclaredTypes)
{
    const struct {
        const char* word;
        uint8_t code;
        PlyScalar type;
    } rows[] = {
        {"uchar", 1, PLY_SCALAR_UINT8}, {"uint8", 1, PLY_SCALAR_UINT8},     {"uint16", 2, PLY_SCALAR_UINT16},
        {"ushort", 0, PLY_SCALAR_UINT16}, {"int", 3, PLY_SCALAR_INT32},     {"int32", 3, PLY_SCALAR_INT32},
        {"float", 4, PLY_SCALAR_FLOAT32}, {"float32", 0, PLY_SCALAR_FLOAT32}, {"float64", 5, PLY_SCALAR_FLOAT64},
        {"double", 0, PLY_SCALAR_FLOAT64}, {"char", 0, PLY_SCALAR_INT8},    {"short", 0, PLY_SCALAR_INT16},
        {"uint", 0, PLY_SCALAR_UINT32},   {"real", 0, PLY_SCALAR_FLOAT32},
    };
    for (const auto& r : rows) {
        Scan s;
        const std::string t = r.word;
        // The normals come before the coordinates and share the word under test, while x, y and z
        // mix float and double. That shows types are kept per property and filed by slot, not by
        // order in the file.
        ScanText("ply format ascii 1.0 element vertex 1 property " + t + " nx property " + t + " ny property " + t +
                     " nz property float x property float y property double z element face 0 end_header",
                 &s);
        ASSERT_EQ(s.result, 1) << t;
        EXPECT_EQ(s.types[PLY_SLOT_NORMALS], r.code) << t;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.layout.vertexTypes[PLY_SLOT_NORMALS][k], r.type) << t << k;
        // The second and third properties keep their own types.
        EXPECT_EQ(s.layout.vertexTypes[PLY_SLOT_COORDINATES][1], PLY_SCALAR_FLOAT32);
        EXPECT_EQ(s.layout.vertexTypes[PLY_SLOT_COORDINATES][2], PLY_SCALAR_FLOAT64);
    }
    // A word outside the table keeps the colour's traditional byte.
    Scan s;
    // Colour alone is enough for the scan to accept: this header has neither coordinates nor a
    // face element.
    ScanText("ply format ascii 1.0 element vertex 1 property byte r property byte g property byte b end_header", &s);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.layout.vertexTypes[PLY_SLOT_COLOR][0], PLY_SCALAR_UINT8);
}

TEST(PlyHeader, GroupsInAnyOrderAndRepeated)
{
    Scan s;
    ScanText("ply format ascii 1.0 element vertex 2 property float u property float v property float confidence "
             "property float x property float y property float z property float u property float v "
             "element face 2 end_header",
             &s);
    ASSERT_EQ(s.result, 1);
    // The repeat counts as a group of its own: u,v is 0, confidence 1, x,y,z 2 and the second u,v
    // 3, which makes four groups of three kinds.
    EXPECT_EQ(s.nGroups, 4);
    EXPECT_EQ(s.positions[PLY_SLOT_TEXTURE], 3) << "a repeated group takes its later position";
    EXPECT_EQ(s.positions[PLY_SLOT_CONFIDENCE], 1);
    EXPECT_EQ(s.positions[PLY_SLOT_COORDINATES], 2);
    EXPECT_EQ(s.out,
              "File format    : ASCII\nVertex count   : 2\nReading fields :\n\t(u,v)\n\tconfidence\n"
              "\t(x,y,z) coordinates\n\t(u,v)\nFaces count    : 2\n");
}

TEST(PlyHeader, FaceElementLayout)
{
    // The list column holds the element type first and the count type second, the reverse of the
    // file's order: "uchar int" becomes INT32, UINT8. In the third row vertex_indices wins over
    // the texcoord list before it, giving index 1; in the fourth, texcoord is the only list and is
    // taken.
    const struct {
        const char* declarations;
        size_t properties;
        int index;
        PLY_PROPERTY list;
    } rows[] = {
        {"property list uchar int vertex_indices", 1, 0, {PLY_SCALAR_INT32, PLY_SCALAR_UINT8}},
        {"property uchar flags property list ushort uint vertex_index property float quality", 3, 1,
         {PLY_SCALAR_UINT32, PLY_SCALAR_UINT16}},
        {"property list uchar float texcoord property list int ushort vertex_indices", 2, 1,
         {PLY_SCALAR_UINT16, PLY_SCALAR_INT32}},
        {"property list uchar float texcoord", 1, 0, {PLY_SCALAR_FLOAT32, PLY_SCALAR_UINT8}},
        // Nothing to model, or a word outside the table: the traditional list.
        {"", 1, 0, {PLY_SCALAR_UINT32, PLY_SCALAR_UINT8}},
        {"property int flags", 1, 0, {PLY_SCALAR_UINT32, PLY_SCALAR_UINT8}},
        {"property list uchar index vertex_indices", 1, 0, {PLY_SCALAR_UINT32, PLY_SCALAR_UINT8}},
    };
    for (const auto& r : rows) {
        Scan s;
        // The face element is called polygon here and is still found, as the one after the vertex
        // element. The edge element behind it has a list of its own, which would raise the
        // property count if it leaked into the face layout.
        ScanText(std::string("ply format ascii 1.0 element vertex 1 property float x property float y property "
                             "float z element polygon 5 ") +
                     r.declarations + " element edge 3 property int vertex1 property list uchar int more end_header",
                 &s);
        ASSERT_EQ(s.result, 1) << r.declarations;
        EXPECT_EQ(s.layout.faceElement, "polygon");
        EXPECT_EQ(s.layout.faceProperties.size(), r.properties) << r.declarations;
        ASSERT_EQ(s.layout.indexProperty, r.index) << r.declarations;
        const PLY_PROPERTY& p = s.layout.faceProperties[static_cast<size_t>(r.index)];
        EXPECT_EQ(p.type, r.list.type) << r.declarations;
        EXPECT_EQ(p.countType, r.list.countType) << r.declarations;
    }
}

TEST(PlyHeader, CommentWordsAndCounts)
{
    // Comment lines are skipped whole, whatever their words.
    Scan s;
    // The line ends are needed here, because a comment or obj_info runs up to the next one. If its
    // words were read, the counts would come out as 12, 9 or 2 instead of 3 and 4.
    ScanText("ply format ascii 1.0\ncomment vertex 12 element face 2\nelement vertex 3 property float x property "
             "float y property float z\nobj_info element vertex 9\nelement face 4 end_header",
             &s);
    ASSERT_EQ(s.result, 1);
    EXPECT_EQ(s.nPoints, 3);
    EXPECT_EQ(s.nFaces, 4);
    // A count that is not a decimal integer leaves the caller's value.
    Scan t;
    // The scan accepts both odd counts: "many" leaves nPoints at -9, and -3 is passed on as it
    // stands. A result of 1 therefore does not promise that the counts are zero or more.
    ScanText("ply format ascii 1.0 element vertex many property float x property float y property float z "
             "element face -3 end_header",
             &t);
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(t.nPoints, -9);
    EXPECT_EQ(t.nFaces, -3);
    // Counts beyond the int range saturate rather than wrap.
    Scan u;
    ScanText("ply format ascii 1.0 element vertex 99999999999 property float x property float y property float z "
             "element face -99999999999 end_header",
             &u);
    ASSERT_EQ(u.result, 1);
    EXPECT_EQ(u.nPoints, 2147483647);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
    // negated literal would have a wider type.
    EXPECT_EQ(u.nFaces, -2147483647 - 1);
}

TEST(PlyHeader, Rejections)
{
    // The two lengths sit on either side of the limit: 511 characters and the closing null fill
    // 512 bytes, one more does not fit.
    const std::string tooLong(512, 'a');
    const std::string longest(511, 'a');
    // What end_header means depends on where it stands. After "property" it ends the header too
    // early, after "property float" it is taken as a field name and is unknown, and after x and y
    // it leaves the group without z.
    const struct {
        std::string text;
        const char* lastLine;
    } rows[] = {
        {"", "ScanPlyHeader ERROR : Invalid input file\n"},
        {"ply", "ScanPlyHeader ERROR : Invalid input file (line 2 must contains format)\n"},
        {"ply format", "ScanPlyHeader ERROR : Unknown file format\n"},
        {"ply format ascii 1.0 element " + tooLong, "ScanPlyHeader ERROR : Token too long (512 characters or more)\n"},
        {tooLong, "ScanPlyHeader ERROR : Token too long (512 characters or more)\n"},
        {"ply format ascii 1.0 end_header", "ScanPlyHeader ERROR : Incomplete header (end_header too early)\n"},
        {"ply format ascii 1.0 element vertex 1 end_header",
         "ScanPlyHeader ERROR : Incomplete header (end_header too early)\n"},
        {"ply format ascii 1.0 element vertex 1 property float x property end_header",
         "ScanPlyHeader ERROR : Incomplete header (end_header too early)\n"},
        {"ply format ascii 1.0 element vertex 1 property float x property float y end_header",
         "ScanPlyHeader ERROR : Incomplete group (x,y,z) : property z missing\n"},
        {"ply format ascii 1.0 element vertex 1 property float end_header",
         "ScanPlyHeader ERROR : Unknown field (end_header)\n"},
        {"ply format ascii 1.0 element vertex 1 property float u property float v element face 1 property list "
         "uchar end_header",
         "ScanPlyHeader ERROR : Incomplete header (end_header too early)\n"},
        {"ply format ascii 1.0 element vertex 1 property float x property float y property float z element face 1",
         "ScanPlyHeader ERROR : Unexpected end of file in the header\n"},
    };
    for (const auto& r : rows) {
        Scan s;
        ScanText(r.text, &s);
        EXPECT_EQ(s.result, 0) << r.text;
        // Guards the subtraction below, which is unsigned: with output shorter than the expected
        // line it would wrap and substr would throw. Only the tail is compared, since lines such
        // as the file format may be printed before the error.
        ASSERT_GE(s.out.size(), std::string(r.lastLine).size()) << r.text;
        EXPECT_EQ(s.out.substr(s.out.size() - std::string(r.lastLine).size()), r.lastLine) << r.text;
        // The first and the last occurrence being the same means there is exactly one, as the tail
        // check has already shown there is at least one.
        EXPECT_EQ(s.out.find("ScanPlyHeader ERROR"), s.out.rfind("ScanPlyHeader ERROR")) << "one error line";
    }
    // 511 characters still fit the buffer.
    Scan s;
    ScanText("ply format ascii 1.0 element vertex 1 property float x property float y property float z element " +
                 longest + " 0 end_header",
             &s);
    EXPECT_EQ(s.result, 1);
}

TEST(PlyHeader, EveryPrefixIsRefusedWithoutReadingOn)
{
    const std::string text = kHeader + "\n";
    // Runs from the empty text to "end_heade", so cuts also fall inside words and numbers. The
    // message differs with the cut, hence only its common start is checked.
    for (size_t n = 0; n < kHeader.size(); ++n) {
        Scan s;
        ScanText(text.substr(0, n), &s);
        EXPECT_EQ(s.result, 0) << n;
        EXPECT_NE(s.out.find("ScanPlyHeader ERROR : "), std::string::npos) << n;
    }
    // The scan stops at "end_header" even when the data section holds more words.
    Scan s;
    ScanText(kHeader + "\nend_header element face 9", &s);
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.nFaces, 1);
    EXPECT_EQ(s.next, '\n');
}

} // namespace
