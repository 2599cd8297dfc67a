// Values that do not fit: ASCII integers outside their declared type, counts
// beyond the int range, coordinates and normals that are not finite floats.
// Each is a fatal error naming the element, the index and the property.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PlyTestSupport.h"
#include "tests/support/AsAProgram.h"

using plytest::Data;
using plytest::Form;
using plytest::ReadResult;

namespace {

// Properties belong to the element line above them, so this text must directly follow an "element
// vertex" line or other properties of that vertex element.
const std::string kXyz = "property float x\nproperty float y\nproperty float z\n";
// The list length is a uchar and each corner a uint, so the limits tested against this text are
// 255 and 4294967295. Cases that need other types spell out their own face declaration.
const std::string kTriangles = "element face 1\nproperty list uchar uint vertex_indices\n";

// The declarations leave out the "ply", format and "end_header" lines, which File() adds. The
// error is the complete text of ReadResult::Error(), context and detail joined by " : ".
struct ErrorCase {
    std::string declarations;
    std::string data;
    std::string error;
};

// Reads one case and compares the whole message, so a wrong index or property name fails as surely
// as a missing error. The null checks require that a refused read leaves no arrays with the
// caller.
void ExpectRefused(const ErrorCase& c, Form form)
{
    ReadResult run;
    plytest::ReadBytes(plytest::File(form, c.declarations, c.data), &run);
    EXPECT_FALSE(run.ok) << c.declarations << c.data;
    EXPECT_EQ(run.Error(), c.error) << plytest::FormName(form);
    EXPECT_EQ(run.points, nullptr);
    EXPECT_EQ(run.faces, nullptr);
}

TEST(PlyValueErrors, AsciiIntegersOutsideTheirType)
{
    // Three vertices make corners 0, 1 and 2 valid, which leaves the value under test as the one
    // reason to refuse the file.
    const std::string points = "element vertex 3\n" + kXyz;
    const std::string rows = "0 0 0\n1 0 0\n0 1 0\n";
    const std::string context = "(PLY_ReadAsciiPlyData) : ";
    // Several values would look harmless if cut to their type's width: 4294967298 is 2^32 + 2 and
    // would become corner 2, completing the good triangle 0 1 2, while 256 as a uchar and 65536 as
    // a ushort would become 0. Others lie one step past a limit, such as 2147483648 and -129. The
    // 23-digit value exceeds 64 bits, yet its digits must come back unchanged. The edge rows show
    // that the check also covers elements other than vertices and faces.
    const ErrorCase cases[] = {
        {points + kTriangles, rows + "3 0 1 4294967298\n", context + "face 0: vertex_indices value 4294967298 is outside the uint range"},
        {points + kTriangles, rows + "3 0 -1 2\n", context + "face 0: vertex_indices value -1 is outside the uint range"},
        {points + kTriangles, rows + "256 0 1 2\n", context + "face 0: vertex_indices value 256 is outside the uchar range"},
        {points + "element face 1\nproperty list uint int vertex_indices\n", rows + "4294967296 0 1 2\n",
         context + "face 0: vertex_indices value 4294967296 is outside the uint range"},
        {points + "element face 1\nproperty list uchar int vertex_indices\n", rows + "3 0 1 2147483648\n",
         context + "face 0: vertex_indices value 2147483648 is outside the int range"},
        {"element vertex 2\n" + kXyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n" + kTriangles,
         "0 0 0 1 2 3\n1 0 0 256 0 0\n3 0 1 1\n", context + "vertex 1: red value 256 is outside the uchar range"},
        {"element vertex 1\nproperty int id\n" + kXyz + kTriangles, "-2147483649 0 0 0\n3 0 0 0\n",
         context + "vertex 0: id value -2147483649 is outside the int range"},
        {points + "element edge 1\nproperty char flag\n" + kTriangles, rows + "-129\n3 0 1 2\n",
         context + "edge 0: flag value -129 is outside the char range"},
        {points + kTriangles + "element edge 2\nproperty list uchar ushort ends\n", rows + "3 0 1 2\n2 1 2\n2 65536 0\n",
         context + "edge 1: ends value 65536 is outside the ushort range"},
        {points + kTriangles, rows + "3 0 1 99999999999999999999999\n",
         context + "face 0: vertex_indices value 99999999999999999999999 is outside the uint range"},
    };
    // ASCII alone, because a fixed-width binary field cannot hold a number outside its own type.
    for (const ErrorCase& c : cases) ExpectRefused(c, Form::Ascii);
}

TEST(PlyValueErrors, CountsBeyondTheIntRangeKeepTheirDigits)
{
    // The data is empty because the header alone must cause the refusal. 4294967296 and its
    // negative would both wrap to 0 in 32 bits. In the last case the long row of zeros before the
    // 1 must be accepted as a count, so the error expected is the one for the face count.
    const ErrorCase cases[] = {
        {"element vertex 4294967296\n" + kXyz + kTriangles, "", "(ReadPly) : vertex count 4294967296 is more than 2147483647"},
        {"element vertex 1\n" + kXyz + "element face 2147483648\nproperty list uchar int vertex_indices\n", "",
         "(ReadPly) : face count 2147483648 is more than 2147483647"},
        {"element vertex 1\n" + kXyz + kTriangles + "element edge 3000000000\nproperty int a\n", "",
         "(ReadPly) : edge count 3000000000 is more than 2147483647"},
        {"element vertex -4294967296\n" + kXyz + kTriangles, "", "(ReadPly) : negative vertex count (-4294967296)"},
        {"element vertex 000000000000000000000000000000000001\n" + kXyz + "element face 99999999999999999999999999\n", "",
         "(ReadPly) : face count 99999999999999999999999999 is more than 2147483647"},
    };
    // Counts are header text in either form, so the same message is expected whatever the data
    // encoding.
    for (Form form : {Form::Ascii, Form::Little})
        for (const ErrorCase& c : cases) ExpectRefused(c, form);
}

// A point whose value in the given property is v, the others plain.
std::string OnePoint(Form form, const std::string& name, PlyScalar type, double v)
{
    Data d(form);
    for (const char* p : {"x", "y", "z", "nx", "ny", "nz"}) {
        // Compares a std::string with a C string, so this tests the characters and not the
        // pointers.
        const bool it = name == p;
        d.Value(it ? type : PLY_SCALAR_FLOAT32, it ? v : 0.5);
    }
    d.NewLine();
    // The order here must match the loop above, since values are matched to properties by
    // position. The type is applied to x, y and nz; another name must come with
    // PLY_SCALAR_FLOAT32, or its bytes would not match its declaration.
    const std::string decl = std::string("element vertex 1\n") + "property " + (name == "x" ? PLY_ScalarName(type) : "float") +
                             " x\nproperty " + (name == "y" ? PLY_ScalarName(type) : "float") + " y\nproperty float z\n" +
                             "property float nx\nproperty float ny\nproperty " +
                             (name == "nz" ? PLY_ScalarName(type) : "float") + " nz\nelement face 0\n";
    return plytest::File(form, decl, d.Bytes());
}

TEST(PlyValueErrors, CoordinatesAndNormalsMustBeFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The double rows matter because 1e300 is finite as a double and overflows on conversion to
    // float. Negating a NaN changes its sign bit and leaves it a NaN.
    const struct {
        const char* name;
        PlyScalar type;
        double value;
    } rows[] = {
        {"x", PLY_SCALAR_FLOAT32, nan}, {"y", PLY_SCALAR_FLOAT32, -inf}, {"nz", PLY_SCALAR_FLOAT32, inf},
        {"x", PLY_SCALAR_FLOAT64, 1e300},  // beyond the float range once converted
        {"nz", PLY_SCALAR_FLOAT64, -nan},
    };
    for (Form form : {Form::Ascii, Form::Little, Form::Big}) {
        // ASCII and binary data report under different contexts, while the detail after it must be
        // the same.
        const std::string context = form == Form::Ascii ? "(PLY_ReadAsciiPlyData) : " : "(PLY_ReadBinaryPlyData) : ";
        for (const auto& r : rows) {
            ReadResult run;
            plytest::ReadBytes(OnePoint(form, r.name, r.type, r.value), &run);
            EXPECT_FALSE(run.ok) << r.name << " " << r.value;
            EXPECT_EQ(run.Error(), context + "vertex 0: " + r.name + " is not a finite float") << plytest::FormName(form);
        }
    }
    // ASCII spellings of the same: words, and digits beyond the float range.
    for (const char* word : {"nan", "-inf", "INFINITY", "1e400", "-3.5e38"}) {
        ReadResult run;
        // The word stands second in the second row, hence "vertex 1: y". -3.5e38 is just past the
        // float limit of about 3.4e38, and 1e400 is beyond double as well.
        plytest::ReadBytes(plytest::File(Form::Ascii, "element vertex 2\n" + kXyz + "element face 0\n",
                                         std::string("0 0 0\n1 ") + word + " 0\n"),
                           &run);
        EXPECT_EQ(run.Error(), "(PLY_ReadAsciiPlyData) : vertex 1: y is not a finite float") << word;
    }
    // Other real values are the file's business: kept as read.
    ReadResult run;
    plytest::ReadBytes(plytest::File(Form::Ascii, "element vertex 1\n" + kXyz + "property float confidence\n"
                                                  "property float quality\nelement face 0\n",
                                     "0 0 0 inf nan\n"),
                       &run);
    // Must stop the test on failure, since the next line reads points[0] and a refused read leaves
    // points null.
    ASSERT_TRUE(run.ok) << run.Error();
    EXPECT_TRUE(std::isinf(run.points[0].confidence));
}

TEST(PlyValueErrorsDeathTest, ReadPlyEndsWithTheReason)
{
    const std::string path = plytest::WriteTemp(
        "nan.ply", plytest::File(Form::Ascii, "element vertex 1\n" + kXyz + "element face 0\n", "0 nan 0\n"));
    // The statement runs in a child process, so the exit does not end the test program. The
    // pattern is matched against standard error, with the parentheses escaped because they are
    // special in a regular expression.
    EXPECT_EXIT(ExitAsAProgram([&] { plytest::ReadPath(path); }), testing::ExitedWithCode(1), "^Error: \\(PLY_ReadAsciiPlyData\\) : vertex 0: y is not a finite float\n$");
}

} // namespace
