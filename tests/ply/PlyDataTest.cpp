// Element data: every scalar type, every list layout, in ASCII and in both
// byte orders; line ends after the header; data that ends early or is not a
// number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "PlyTestSupport.h"

using plytest::Data;
using plytest::Form;
using plytest::ReadResult;

namespace {

const Form kForms[] = {Form::Ascii, Form::Little, Form::Big};

bool IsReal(PlyScalar t) { return t == PLY_SCALAR_FLOAT32 || t == PLY_SCALAR_FLOAT64; }
// True for the real types as well, since they hold negative values; it decides where a test may
// write -1.
bool IsSignedType(PlyScalar t)
{
    return t == PLY_SCALAR_INT8 || t == PLY_SCALAR_INT16 || t == PLY_SCALAR_INT32 || IsReal(t);
}

std::string TriangleFaces(Form form)
{
    // One row for kTriangleFaceElement: a uchar count of 3, then three ints. The types written
    // here and the types declared there must change together.
    Data d(form);
    d.U8(3).I32(0).I32(1).I32(2).NewLine();
    return d.Bytes();
}

// The triangle 0 1 2 as stored: reversed when the repair inverted the faces.
std::vector<uint32_t> StoredTriangle(const ReadResult& run)
{
    // The reader reports the repair as text on its output, which the run keeps in out, so that
    // line tells which corner order to expect.
    if (run.out.find("face normals inverted") != std::string::npos) return {2, 1, 0};
    return {0, 1, 2};
}

const char kTriangleFaceElement[] = "element face 1\nproperty list uchar int vertex_indices\n";

// Eight scalar types times three forms give 24 cases.
class ScalarTypeTest : public testing::TestWithParam<std::tuple<PlyScalar, Form>> {};

// Coordinates, colour and confidence declared with one type: values come out
// as the type holds them; integer colour as low byte / 255, real colour as read.
TEST_P(ScalarTypeTest, ValuesAreReadAsDeclared)
{
    const PlyScalar t = std::get<0>(GetParam());
    const Form form = std::get<1>(GetParam());
    const std::string name = PLY_ScalarName(t);
    const double sign = IsSignedType(t) ? -1 : 1;
    // Integer colours test the low byte: -1 has 0xFF there, so it reads as 255 / 255 = 1, the same
    // as an unsigned 255. The real colour 2.5 comes back as 2.5, not cut to 1.
    const double colour[2] = {IsReal(t) ? 0.25 : 100, IsReal(t) ? 2.5 : (IsSignedType(t) ? -1 : 255)};
    const float wantColour[2] = {IsReal(t) ? 0.25f : 100.0f / 255, IsReal(t) ? 2.5f : 1.0f};
    Data d(form);
    for (int i = 0; i < 3; ++i) {
        // Values stay within int8, the narrowest signed type: z reaches 102 and the limit is 127.
        // Signed types get a negative x, -1 to -3, to show that the sign survives.
        d.Value(t, sign * (i + 1)).Value(t, 2 * i).Value(t, 100 + i);
        // Red and green swap from row to row, so point 0 has colour[0] as red and point 1 has
        // colour[1]; a reader mixing up the two channels or the rows would fail.
        d.Value(t, colour[i % 2]).Value(t, colour[(i + 1) % 2]).Value(t, 0);
        d.Value(t, 7 + i).NewLine();
    }
    const std::string decl = "element vertex 3\nproperty " + name + " x\nproperty " + name + " y\nproperty " + name +
                             " z\nproperty " + name + " red\nproperty " + name + " green\nproperty " + name +
                             " blue\nproperty " + name + " confidence\n" + kTriangleFaceElement;
    ReadResult run;
    plytest::ReadBytes(plytest::File(form, decl, d.Bytes() + TriangleFaces(form)), &run);
    // Stops here on failure: a refused read leaves points null, and the loop below would read
    // through it.
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nPoints, 3);
    for (int i = 0; i < 3; ++i) {
        const POINT_PLY& p = run.points[i];
        EXPECT_EQ(p.x, static_cast<float>(sign * (i + 1))) << i;
        EXPECT_EQ(p.y, 2.0f * i);
        EXPECT_EQ(p.z, 100.0f + i);
        EXPECT_EQ(p.red, wantColour[i % 2]) << i;
        EXPECT_EQ(p.green, wantColour[(i + 1) % 2]) << i;
        EXPECT_EQ(p.blue, 0.0f);
        EXPECT_EQ(p.confidence, 7.0f + i);
    }
    ASSERT_EQ(run.nFaces, 1);
    EXPECT_EQ(run.Corners(0), StoredTriangle(run));
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, ScalarTypeTest,
    testing::Combine(testing::Values(PLY_SCALAR_INT8, PLY_SCALAR_UINT8, PLY_SCALAR_INT16, PLY_SCALAR_UINT16,
                                     PLY_SCALAR_INT32, PLY_SCALAR_UINT32, PLY_SCALAR_FLOAT32, PLY_SCALAR_FLOAT64),
                     testing::ValuesIn(kForms)),
    [](const testing::TestParamInfo<std::tuple<PlyScalar, Form>>& info) {
        return std::string(PLY_ScalarName(std::get<0>(info.param))) + plytest::FormName(std::get<1>(info.param));
    });

TEST(PlyData, DoubleCoordinatesKeepTheirValue)
{
    // 0.1 as a double is not 0.1f's bits read as 32 bits; the float nearest it is.
    for (Form form : kForms) {
        Data d(form);
        // All three lie within float range, so the expected value is the double rounded once to
        // float. The face count of 0 means no rows follow the vertex.
        d.Value(PLY_SCALAR_FLOAT64, 0.1).Value(PLY_SCALAR_FLOAT64, -1e30).Value(PLY_SCALAR_FLOAT64, 3.0).NewLine();
        ReadResult run;
        plytest::ReadBytes(plytest::File(form,
                                         "element vertex 1\nproperty double x\nproperty double y\nproperty double z\n"
                                         "element face 0\n",
                                         d.Bytes()),
                           &run);
        ASSERT_TRUE(run.ok) << run.Error();
        EXPECT_EQ(run.points[0].x, 0.1f) << plytest::FormName(form);
        EXPECT_EQ(run.points[0].y, -1e30f);
        EXPECT_EQ(run.points[0].z, 3.0f);
        EXPECT_EQ(run.mask & 0x01, 0) << "double keeps type code 0";
    }
}

struct ListCase {
    PlyScalar count;
    PlyScalar index;
};

class ListTypeTest : public testing::TestWithParam<std::tuple<ListCase, Form>> {};

// A quad and a triangle, with a scalar before the list and a second list and
// a scalar after it: only the corners land in the records.
TEST_P(ListTypeTest, CornersAndOtherPropertiesAreReadWhole)
{
    const ListCase c = std::get<0>(GetParam());
    const Form form = std::get<1>(GetParam());
    Data d(form);
    // Not flat, so that the normal test passes and no repair reverses the faces.
    const float pts[4][3] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : pts) d.F(p[0]).F(p[1]).F(p[2]).NewLine();
    const std::vector<std::vector<uint32_t>> corners = {{0, 1, 2, 3}, {2, 3, 0}};
    for (const auto& f : corners) {
        // In binary, a wrong width for a skipped property shifts all that follows. With a uchar
        // count and int indices, the quad's row takes 2 + 1 + 16 bytes up to its last corner, then
        // 1 + 8 for the second list and 8 for the double: 36 in all.
        d.Value(PLY_SCALAR_INT16, -5);
        d.Value(c.count, static_cast<double>(f.size()));
        for (uint32_t i : f) d.Value(c.index, i);
        d.U8(2).F(0.5f).F(9.0f);
        d.Value(PLY_SCALAR_FLOAT64, 1e300).NewLine();
    }
    const std::string decl = std::string("element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                         "element face 2\nproperty short flags\nproperty list ") +
                             PLY_ScalarName(c.count) + " " + PLY_ScalarName(c.index) +
                             " vertex_indices\nproperty list uchar float texcoord\nproperty double quality\n";
    ReadResult run;
    plytest::ReadBytes(plytest::File(form, decl, d.Bytes()), &run);
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nFaces, 2);
    EXPECT_EQ(run.Corners(0), corners[0]);
    EXPECT_EQ(run.Corners(1), corners[1]);
    EXPECT_EQ(run.out.find("Removed faces"), std::string::npos);
}

TEST(PlyData, NegativeCountsAreRefused)
{
    for (PlyScalar count : {PLY_SCALAR_INT8, PLY_SCALAR_INT16, PLY_SCALAR_INT32, PLY_SCALAR_FLOAT32}) {
        for (Form form : kForms) {
            Data d(form);
            d.F(0).F(0).F(0).NewLine();
            d.Value(count, 3).I32(0).I32(0).I32(0).NewLine();
            // Face 0 is complete, so the error has to name face 1 and come from its count. The
            // types in this loop are signed or real, as only those can hold -1.
            d.Value(count, -1).I32(0).NewLine();
            const std::string decl = std::string("element vertex 1\nproperty float x\nproperty float y\n"
                                                 "property float z\nelement face 2\nproperty list ") +
                                     PLY_ScalarName(count) + " int vertex_indices\n";
            ReadResult run;
            plytest::ReadBytes(plytest::File(form, decl, d.Bytes()), &run);
            EXPECT_FALSE(run.ok);
            EXPECT_NE(run.Error().find("face 1: invalid list count"), std::string::npos)
                << PLY_ScalarName(count) << plytest::FormName(form) << run.Error();
            // The face already read isn't handed out either: a refused file gives no partial
            // result.
            EXPECT_EQ(run.faces, nullptr);
        }
    }
}

// Count and index types vary apart from each other, and the last pair stores indices as floats.
// The eight pairs times three forms give 24 cases.
INSTANTIATE_TEST_SUITE_P(
    CountAndIndexTypes, ListTypeTest,
    testing::Combine(testing::Values(ListCase{PLY_SCALAR_UINT8, PLY_SCALAR_INT32}, ListCase{PLY_SCALAR_UINT8, PLY_SCALAR_UINT32},
                                     ListCase{PLY_SCALAR_UINT16, PLY_SCALAR_UINT16}, ListCase{PLY_SCALAR_UINT32, PLY_SCALAR_INT32},
                                     ListCase{PLY_SCALAR_INT32, PLY_SCALAR_UINT32}, ListCase{PLY_SCALAR_INT8, PLY_SCALAR_UINT8},
                                     ListCase{PLY_SCALAR_INT16, PLY_SCALAR_INT16}, ListCase{PLY_SCALAR_INT32, PLY_SCALAR_FLOAT32}),
                     testing::ValuesIn(kForms)),
    [](const testing::TestParamInfo<std::tuple<ListCase, Form>>& info) {
        const ListCase c = std::get<0>(info.param);
        return std::string(PLY_ScalarName(c.count)) + "_" + PLY_ScalarName(c.index) + "_" +
               plytest::FormName(std::get<1>(info.param));
    });

TEST(PlyData, LineEndAfterTheHeader)
{
    // First data byte 0x0A: x = 0x0A bytes as a little-endian float.
    Data d(Form::Little);
    // The bytes are 0x3F80000A with the low byte first, a float just above 1. A reader that takes
    // one more line end after the header would swallow this first byte and shift everything after
    // it.
    const float first = [] {
        const unsigned char b[4] = {0x0A, 0x00, 0x80, 0x3F};
        float f;
        std::memcpy(&f, b, 4);
        return f;
    }();
    d.F(first).F(2).F(3).NewLine().F(4).F(5).F(6).F(7).F(8).F(9);
    d.U8(3).I32(0).I32(1).I32(2);
    const std::string decl = std::string("element vertex 3\nproperty float x\nproperty float y\nproperty float z\n") +
                             kTriangleFaceElement;
    const std::string lf = plytest::File(Form::Little, decl, d.Bytes());
    std::string crlf;
    const size_t dataStart = lf.find("end_header\n") + 11;
    for (size_t i = 0; i < dataStart; ++i) {
        // Only header line ends get a carriage return; the data goes in unchanged below, since its
        // own 0x0A bytes are values, not line ends.
        if (lf[i] == '\n') crlf += '\r';
        crlf += lf[i];
    }
    crlf += lf.substr(dataStart);
    ASSERT_EQ(static_cast<unsigned char>(lf[dataStart]), 0x0A);
    ReadResult a, b;
    plytest::ReadBytes(lf, &a);
    plytest::ReadBytes(crlf, &b);
    ASSERT_TRUE(a.ok) << a.Error();
    ASSERT_TRUE(b.ok) << b.Error();
    EXPECT_EQ(a.points[0].x, first);
    EXPECT_EQ(std::memcmp(a.points, b.points, 3 * sizeof(POINT_PLY)), 0);
    EXPECT_EQ(a.Corners(0), b.Corners(0));
    EXPECT_EQ(a.out, b.out);
}

TEST(PlyData, BigAndLittleGiveTheSameRecords)
{
    ReadResult a, b, c;
    plytest::ReadBytes(plytest::Tetrahedron(Form::Little), &a);
    plytest::ReadBytes(plytest::Tetrahedron(Form::Big), &b);
    plytest::ReadBytes(plytest::Tetrahedron(Form::Ascii), &c);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    // Compared bit by bit, which is stricter than float equality: 0 and -0 would differ here.
    EXPECT_EQ(std::memcmp(a.points, b.points, 4 * sizeof(POINT_PLY)), 0);
    EXPECT_EQ(std::memcmp(a.points, c.points, 4 * sizeof(POINT_PLY)), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.Corners(i), b.Corners(i));
        EXPECT_EQ(a.Corners(i), c.Corners(i));
        EXPECT_EQ(a.faces[i].nx, b.faces[i].nx);
    }
}

TEST(PlyData, FacesTheRecordsCannotHoldAreRemoved)
{
    for (Form form : kForms) {
        Data d(form);
        const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (const auto& p : pts) d.F(p[0]).F(p[1]).F(p[2]).NewLine();
        // Faces 0 and 6 are the good ones. Those between fail by 300 corners, 2 corners, none,
        // index 4 and index 4294967295, which makes the 5 in the report.
        d.U32(3).U32(0).U32(2).U32(1).NewLine();
        d.U32(300);  // 300 corners: read whole, then dropped
        for (int i = 0; i < 300; ++i) d.U32(static_cast<uint32_t>(i % 4));
        d.NewLine();
        d.U32(2).U32(0).U32(1).NewLine();
        d.U32(0).NewLine();
        d.U32(3).U32(0).U32(1).U32(4).NewLine();  // 4 is not below the point count
        // As a signed 32-bit int this index is -1, which would pass a signed test against the
        // point count of 4.
        d.U32(3).U32(0).U32(1).U32(4294967295u).NewLine();
        d.U32(3).U32(1).U32(2).U32(3).NewLine();
        ReadResult run;
        plytest::ReadBytes(plytest::File(form,
                                         "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                         "element face 7\nproperty list uint uint vertex_indices\n",
                                         d.Bytes()),
                           &run);
        ASSERT_TRUE(run.ok) << run.Error();
        EXPECT_NE(run.out.find("Coherence check:\n\tRemoved faces     : 5 ("), std::string::npos) << run.out;
        EXPECT_EQ(run.mask & 0x40, 0);
        ASSERT_EQ(run.nFaces, 2);
        EXPECT_EQ(run.Corners(0), (std::vector<uint32_t>{0, 2, 1}));
        // Face 6 moved up to slot 1: the kept faces close the gaps and hold their order.
        EXPECT_EQ(run.Corners(1), (std::vector<uint32_t>{1, 2, 3}));
    }
}

TEST(PlyData, ShortOrMalformedDataNamesElementAndIndex)
{
    // The face element is called triangle here, and row errors repeat that name, while the early
    // size check still says face count.
    const std::string decl = std::string("element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                                         "element triangle 2\nproperty list uchar int vertex_indices\n");
    // Two vertices take 24 bytes in binary, so 20 fail the size check at once. With 24 there, the
    // little-endian row has a count of 3 but only 4 of the 12 index bytes. The big-endian one
    // completes triangle 0 and stops after the count of triangle 1. The explicit length 5 keeps
    // the zero bytes that would otherwise end the literal.
    const struct {
        Form form;
        std::string data;
        const char* error;
    } rows[] = {
        // Too short for even the smallest rows: refused before allocating.
        {Form::Ascii, "0 0 0\n1 1", "(ReadPly) : vertex count 2 is more than the file can hold"},
        {Form::Ascii, "0 0 0\n1 1 1\n", "(ReadPly) : face count 2 is more than the file can hold"},
        {Form::Little, std::string(20, '\0'), "(ReadPly) : vertex count 2 is more than the file can hold"},
        // Room enough in bytes, but the values run out.
        {Form::Ascii, "0 0 0\n1 1" + std::string(20, ' '), "(PLY_ReadAsciiPlyData) : vertex 1: data ends early"},
        {Form::Ascii, "0 0 0\n1 1 1\n3 0 1 1\n3 0 1", "(PLY_ReadAsciiPlyData) : triangle 1: data ends early"},
        {Form::Ascii, "0 0 0\n1 1 1x\n3 0 1 1\n3 0 1 0\n", "(PLY_ReadAsciiPlyData) : vertex 1: value is not a valid float"},
        {Form::Ascii, "0 0 0\n1 1 1\n3 0 1 1\n3 0 1.5 0\n", "(PLY_ReadAsciiPlyData) : triangle 1: value is not a valid int"},
        {Form::Ascii, "0 0 0\n1 1 1\n3 0 1 1\nthree 0 1 0\n", "(PLY_ReadAsciiPlyData) : triangle 1: value is not a valid uchar"},
        // A count below its type's range is not taken for 4294967293 corners.
        {Form::Ascii, "0 0 0\n1 1 1\n3 0 1 1\n-3 0 1 0\n",
         "(PLY_ReadAsciiPlyData) : triangle 1: vertex_indices value -3 is outside the uchar range"},
        {Form::Little, std::string(24, '\0') + std::string("\x03\0\0\0\0", 5),
         "(PLY_ReadBinaryPlyData) : triangle 0: data ends early"},
        {Form::Big, std::string(24, '\0') + "\x03" + std::string(12, '\0') + "\x01",
         "(PLY_ReadBinaryPlyData) : triangle 1: data ends early"},
    };
    for (const auto& r : rows) {
        ReadResult run;
        plytest::ReadBytes(plytest::File(r.form, decl, r.data), &run);
        EXPECT_FALSE(run.ok) << r.error;
        EXPECT_EQ(run.Error(), r.error);
        // Null even where the error lies in a triangle and both vertices were read.
        EXPECT_EQ(run.points, nullptr);
    }
}

TEST(PlyData, AsciiNumbersInEveryCForm)
{
    // What %f and %u accept, as they round it: hex floats, signs, exponents,
    // leading zeros. (Non-finite coordinates and integers outside their type
    // are refused: see PlyValueErrorsTest.)
    ReadResult run;
    // 0x1.8p1 is 1.5 * 2 = 3, and -0x1p-3 is -0.125. 1e-50 is below the smallest float and becomes
    // 0, while 3.4028234e38 is the largest finite one. The third row mixes leading blanks, a tab
    // and a carriage return; the last gives the face's count as +3.
    plytest::ReadBytes(plytest::File(Form::Ascii,
                                     "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                     "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                     "element face 1\nproperty list uchar uint vertex_indices\n",
                                     "+1.5 0x1.8p1 -1e3 255 -0 +1\n"
                                     "1e-50 3.4028234e38 -0x1p-3 +7 0 00255\n"
                                     "  .5\t-0 1E3 1 2 3\r\n"
                                     "+3 +0 1 00002\n"),
                       &run);
    ASSERT_TRUE(run.ok) << run.Error();
    EXPECT_EQ(run.points[0].x, 1.5f);
    EXPECT_EQ(run.points[0].y, 3.0f);
    EXPECT_EQ(run.points[0].z, -1000.0f);
    EXPECT_EQ(run.points[0].red, 1.0f);
    EXPECT_EQ(run.points[0].green, 0.0f);
    EXPECT_EQ(run.points[0].blue, 1.0f / 255);
    EXPECT_EQ(run.points[1].x, 0.0f);
    EXPECT_EQ(run.points[1].y, 3.4028234e38f);
    EXPECT_EQ(run.points[1].z, -0.125f);
    EXPECT_EQ(run.points[1].red, 7.0f / 255);
    EXPECT_EQ(run.points[1].blue, 1.0f);
    EXPECT_EQ(run.points[2].x, 0.5f);
    // -0 equals 0 in a comparison, so the sign bit is what tells them apart.
    EXPECT_TRUE(std::signbit(run.points[2].y));
    EXPECT_EQ(run.points[2].z, 1000.0f);
    ASSERT_EQ(run.nFaces, 1);
    EXPECT_EQ(run.Corners(0), StoredTriangle(run));
}

TEST(PlyData, AsciiIntegersOfEveryLength)
{
    // Short numbers take the quick path, long ones the full one; both give
    // the exact value, every type's extremes included.
    ReadResult run;
    // Nine digits such as 999999999 fit in 32 bits whatever they are; ten may not, as 4294967295
    // is the unsigned limit. Leading zeros add length without value: the 20-digit blue is 1. Each
    // signed type's lowest value appears too: -2147483648, -32768 and -128.
    plytest::ReadBytes(plytest::File(Form::Ascii,
                                     "element vertex 3\nproperty int x\nproperty uint y\nproperty short z\n"
                                     "property uint red\nproperty char green\nproperty uchar blue\n"
                                     "element face 0\n",
                                     "-123456789 123456789 -0 999999999 -1 255\n"
                                     "-1234567890 4294967295 +12 4294967294 -128 0\n"
                                     "-2147483648 0000000000255 -32768 256 127 00000000000000000001\n"),
                       &run);
    ASSERT_TRUE(run.ok) << run.Error();
    // A float has 24 bits of precision, so neither side is exact here: the read value and the
    // literal both round to -123456792.
    EXPECT_EQ(run.points[0].x, -123456789.0f);
    EXPECT_EQ(run.points[0].y, 123456789.0f);
    EXPECT_EQ(run.points[0].z, 0.0f);
    EXPECT_EQ(run.points[0].red, 255.0f / 255);  // 999999999 & 0xFF
    EXPECT_EQ(run.points[0].green, 1.0f);        // -1 & 0xFF
    EXPECT_EQ(run.points[0].blue, 1.0f);
    EXPECT_EQ(run.points[1].x, -1234567890.0f);
    EXPECT_EQ(run.points[1].y, 4294967295.0f);
    EXPECT_EQ(run.points[1].z, 12.0f);
    // 4294967294 ends in byte 0xFE = 254, -128 in 0x80 = 128, and 256 further down in 0x00.
    EXPECT_EQ(run.points[1].red, 254.0f / 255);
    EXPECT_EQ(run.points[1].green, 128.0f / 255);
    EXPECT_EQ(run.points[1].blue, 0.0f);
    EXPECT_EQ(run.points[2].x, -2147483648.0f);
    EXPECT_EQ(run.points[2].y, 255.0f);
    EXPECT_EQ(run.points[2].z, -32768.0f);
    EXPECT_EQ(run.points[2].red, 0.0f);
    EXPECT_EQ(run.points[2].green, 127.0f / 255);
    EXPECT_EQ(run.points[2].blue, 1.0f / 255);
}

TEST(PlyData, ReadersOnTheirOwnUseTheTraditionalLayout)
{
    // The data readers on their own, with no layout (the traditional one), on a stream the
    // header scan has left after "end_header".
    const std::string file = plytest::Tetrahedron(Form::Big);
    // Reads straight from file's buffer, so file has to outlive f. The mode rb doesn't write,
    // which the const_cast depends on.
    FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    ASSERT_NE(f, nullptr);
    int endian, ascii, nPoints = 0, nFaces = 0, nGroups;
    uint8_t types[5] = {0, 0, 0, 0, 0};
    int positions[5] = {-1, -1, -1, -1, -1};
    testing::internal::CaptureStdout();
    // The scan has to come first: it fills in the counts, the byte order and the positions that
    // are handed to the data reader.
    ASSERT_EQ(PLY_ScanPlyHeader(f, &endian, &ascii, &nPoints, &nFaces, &nGroups, types, positions), 1);
    // The reader fills arrays that the caller owns and sizes; a tetrahedron has 4 points and 4
    // faces.
    std::vector<POINT_PLY> points(4);
    std::vector<FACE_PLY> faces(4);
    // Exclusive or of the host's byte order and the file's: zero when they agree, not zero when
    // the reader must swap. The file is big-endian, so the message expected below comes on a
    // little-endian host.
    const char swap = static_cast<char>(PLY_which_endian() ^ endian);
    EXPECT_TRUE(PLY_ReadBinaryPlyData(f, nPoints, points.data(), nFaces, faces.data(), nGroups, positions, swap));
    const std::string out = testing::internal::GetCapturedStdout();
    std::fclose(f);
    EXPECT_NE(out.find("Swapbyte : swap byte IS needed.\n"), std::string::npos);
    EXPECT_EQ(points[1].x, 1.0f);
    EXPECT_EQ(points[3].z, 1.0f);
    ASSERT_EQ(faces[3].nVertex, 3);
    EXPECT_EQ(faces[3].pVertex[0], 1u);
    EXPECT_EQ(faces[3].pVertex[2], 3u);
    // The lists of all four faces sit in one block that starts at face 0's list, so one free gives
    // back the whole; the other faces' pointers lie inside it and must not be freed.
    std::free(faces[0].pVertex);
}

} // namespace
