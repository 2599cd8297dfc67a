// Header shapes that scanners and mesh tools write, in ASCII and in both byte
// orders: the header report of each with its line naming what else is read
// past, and, past that, the same report, mask and records as the plain file
// with only the groups the records hold.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "PlyTestSupport.h"

using plytest::Data;
using plytest::Form;
using plytest::ReadResult;

namespace {

// One declared property of an element. Build takes both the header line and the row values from
// the same Prop, so a generated header cannot disagree with its data.
struct Prop {
    PlyScalar type;
    std::string name;
    PlyScalar count = PLY_SCALAR_NONE;  // a list: its count type
};

// The order of props is the order of the header lines and of the values in a row. Vertex and face
// elements may have at most 4 rows, because ValueOf indexes the 4-entry tables below with the row
// number.
struct Element {
    std::string name;
    int rows;
    std::vector<Prop> props;
};

const float kCorner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Indices into kCorner, wound so that each face's normal points out of the tetrahedron: 0,2,1
// gives (0,0,-1) for the face lying in z = 0.
const int kTriangle[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// The value a property holds in row i of its element.
double ValueOf(const std::string& element, const std::string& name, int i, int k)
{
    // The property name plays no part here: a scalar such as flags or quality is written with k =
    // 0 and gets the first corner of its row, the list gets all three.
    if (element == "face") return kTriangle[i][k];
    if (element != "vertex") return i + k;
    const float* c = kCorner[i];
    if (name == "x") return c[0];
    if (name == "y") return c[1];
    if (name == "z") return c[2];
    // Normals pointing away from the centroid (0.25, 0.25, 0.25).
    if (name == "nx") return c[0] - 0.25;
    if (name == "ny") return c[1] - 0.25;
    if (name == "nz") return c[2] - 0.25;
    // Long and short names share one value, so a file with r, g, b can be compared with a plain
    // one that says red, green, blue. Red runs 5, 15, 25, 35: it differs by row, which exposes a
    // row shift, and fits a uchar.
    if (name == "red" || name == "r") return 10 * i + 5;
    if (name == "green" || name == "g") return 200;
    if (name == "blue" || name == "b") return 7 * i;
    if (name == "u" || name == "s") return 0.25 * i;
    if (name == "v" || name == "t") return 1 - 0.25 * i;
    if (name == "confidence") return 0.5 + i;
    // 100 to 103 for the four rows, which still fits the uchar that alpha is stored in.
    return 100 + i;  // alpha, quality, intensity, id, ...
}

// Header and data of the elements in order; lists hold one value per
// row in the vertex element and the triangle in the face element.
std::string Build(Form form, const std::string& comments, const std::vector<Element>& elements)
{
    // The comments go in twice, before the first element and again between the vertex element line
    // and its properties, so each must end in a newline.
    std::string decl = comments;
    Data d(form);
    for (const Element& e : elements) {
        decl += "element " + e.name + " " + std::to_string(e.rows) + "\n" + (e.name == "vertex" ? comments : "");
        for (const Prop& p : e.props) {
            decl += "property ";
            if (p.count != PLY_SCALAR_NONE) decl += std::string("list ") + PLY_ScalarName(p.count) + " ";
            decl += std::string(PLY_ScalarName(p.type)) + " " + p.name + "\n";
        }
        for (int i = 0; i < e.rows; ++i) {
            for (const Prop& p : e.props) {
                // A scalar writes one value, the face list 3 and a list in another element 2. For
                // face row 0 with flags, list and quality the row is 0, then 3 0 2 1, then 0.
                const int n = p.count == PLY_SCALAR_NONE ? 1 : e.name == "face" ? 3 : 2;
                // The count precedes the items and has its own type, which may differ from theirs.
                if (p.count != PLY_SCALAR_NONE) d.Value(p.count, n);
                for (int k = 0; k < n; ++k) d.Value(p.type, ValueOf(e.name, p.name, i, k));
            }
            d.NewLine();
        }
    }
    return plytest::File(form, decl, d.Bytes());
}

// These constants must stay above the tables that copy them: initialisation within a file runs in
// order of definition, and a table placed earlier would copy strings not yet constructed.
const Prop kX{PLY_SCALAR_FLOAT32, "x"}, kY{PLY_SCALAR_FLOAT32, "y"}, kZ{PLY_SCALAR_FLOAT32, "z"};
const Element kFace{"face", 4, {{PLY_SCALAR_INT32, "vertex_indices", PLY_SCALAR_UINT8}}};
const Element kPlainVertex{"vertex", 4, {kX, kY, kZ}};

// One header variant with its expected report. The test builds a file from elements and another
// from plain, and wants the same result from both.
struct Shape {
    const char* name;
    std::string comments;
    std::vector<Element> elements;
    // Groups appear in the order their first property is declared, each once, and ignored vertex
    // properties are listed among them.
    const char* fields;  // the "Reading fields" lines
    std::vector<Prop> plain;  // the points' groups alone
    // Covers other elements and extra face properties only; an ignored vertex property belongs in
    // fields.
    const char* readPast = "";  // the line naming what else was read past
};

const Prop kRed{PLY_SCALAR_UINT8, "red"}, kGreen{PLY_SCALAR_UINT8, "green"}, kBlue{PLY_SCALAR_UINT8, "blue"};
const Prop kNx{PLY_SCALAR_FLOAT32, "nx"}, kNy{PLY_SCALAR_FLOAT32, "ny"}, kNz{PLY_SCALAR_FLOAT32, "nz"};

// Each name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores.
const Shape kShapes[] = {
    {"Rgba", "", {{"vertex", 4, {kX, kY, kZ, kRed, kGreen, kBlue, {PLY_SCALAR_UINT8, "alpha"}}}, kFace},
     "\t(x,y,z) coordinates\n\tcolor\n\t(alpha) ignored\n", {kX, kY, kZ, kRed, kGreen, kBlue}},
    {"QualityAndIntensity", "",
     {{"vertex", 4, {kX, kY, kZ, kNx, kNy, kNz, {PLY_SCALAR_FLOAT32, "quality"}, {PLY_SCALAR_FLOAT64, "intensity"}}},
      kFace},
     "\t(x,y,z) coordinates\n\t(nx,ny,nz) normals\n\t(quality) ignored\n\t(intensity) ignored\n",
     {kX, kY, kZ, kNx, kNy, kNz}},
    {"TextureST", "",
     {{"vertex", 4, {kX, kY, kZ, {PLY_SCALAR_FLOAT32, "s"}, {PLY_SCALAR_FLOAT32, "t"}}}, kFace},
     "\t(x,y,z) coordinates\n\t(u,v)\n", {kX, kY, kZ, {PLY_SCALAR_FLOAT32, "u"}, {PLY_SCALAR_FLOAT32, "v"}}},
    {"IdFirst", "", {{"vertex", 4, {{PLY_SCALAR_INT32, "id"}, kX, kY, kZ}}, kFace},
     "\t(id) ignored\n\t(x,y,z) coordinates\n", {kX, kY, kZ}},
    {"ListInTheVertex", "",
     {{"vertex", 4, {kX, kY, kZ, {PLY_SCALAR_UINT32, "neighbours", PLY_SCALAR_UINT8}, {PLY_SCALAR_FLOAT32, "confidence"}}},
      kFace},
     "\t(x,y,z) coordinates\n\t(neighbours) ignored\n\tconfidence\n", {kX, kY, kZ, {PLY_SCALAR_FLOAT32, "confidence"}}},
    {"FaceBeforeVertex", "", {kFace, kPlainVertex}, "\t(x,y,z) coordinates\n", {kX, kY, kZ}},
    {"EdgeBetween", "",
     {kPlainVertex,
      {"edge", 3, {{PLY_SCALAR_INT32, "vertex1"}, {PLY_SCALAR_INT32, "vertex2"}, {PLY_SCALAR_UINT8, "red"}}},
      kFace},
     "\t(x,y,z) coordinates\n", {kX, kY, kZ}, "Read past      : element edge (3)\n"},
    {"ListElementsAround", "",
     {{"material", 2, {{PLY_SCALAR_FLOAT32, "ambient"}, {PLY_SCALAR_INT16, "tags", PLY_SCALAR_UINT16}}}, kPlainVertex,
      {"camera", 1, {{PLY_SCALAR_FLOAT64, "view_px"}}}, kFace},
     "\t(x,y,z) coordinates\n", {kX, kY, kZ}, "Read past      : element material (2), element camera (1)\n"},
    {"FaceFlagsAroundTheList", "",
     {kPlainVertex,
      {"face", 4, {{PLY_SCALAR_UINT8, "flags"}, {PLY_SCALAR_INT32, "vertex_indices", PLY_SCALAR_UINT8},
                   {PLY_SCALAR_FLOAT32, "quality"}}}},
     "\t(x,y,z) coordinates\n", {kX, kY, kZ},
     "Read past      : face property flags (4 faces), face property quality (4 faces)\n"},
    {"CommentsWithElementWords",
     "comment element vertex 99\ncomment vertex 7 face 3 property float x\nobj_info element face 1 end_header\n",
     {kPlainVertex, kFace}, "\t(x,y,z) coordinates\n", {kX, kY, kZ}},
    {"YBeforeX", "", {{"vertex", 4, {kY, kX, kZ}}, kFace}, "\t(x,y,z) coordinates\n", {kX, kY, kZ}},
    {"ColourShortNamesMixedIn", "",
     {{"vertex", 4, {{PLY_SCALAR_UINT8, "r"}, kX, {PLY_SCALAR_UINT8, "g"}, kY, {PLY_SCALAR_UINT8, "b"}, kZ}}, kFace},
     "\tcolor\n\t(x,y,z) coordinates\n", {kRed, kGreen, kBlue, kX, kY, kZ}},
};

// Every shape runs in every form: 12 shapes times 3 forms make 36 tests.
class RealFileTest : public testing::TestWithParam<std::tuple<Shape, Form>> {};

TEST_P(RealFileTest, ReadsAsThePlainFile)
{
    const Shape& shape = std::get<0>(GetParam());
    const Form form = std::get<1>(GetParam());
    ReadResult run, plain;
    plytest::ReadBytes(Build(form, shape.comments, shape.elements), &run);
    // The same form is used for both files, so the values pass through the same encoding before
    // they are compared.
    plytest::ReadBytes(Build(form, "", {{"vertex", 4, shape.plain}, kFace}), &plain);
    // The plain file is checked first, so that a failure here points at the baseline and not at
    // the shape.
    ASSERT_TRUE(plain.ok) << plain.Error();
    ASSERT_TRUE(run.ok) << run.Error() << "\n" << run.out;

    const std::string format = plain.out.substr(0, plain.out.find('\n') + 1);
    const std::string header =
        format + "Vertex count   : 4\nReading fields :\n" + shape.fields + "Faces count    : 4\n" + shape.readPast;
    // This has to be an ASSERT: passing shows that the output is at least as long as header, and
    // without that the substr below could throw.
    ASSERT_EQ(run.out.substr(0, header.size()), header);
    // The plain report is cut after its face count; the shape's is cut after its read-past line as
    // well, so that line does not count as a difference.
    const std::string plainHeaderEnd = "Faces count    : 4\n";
    EXPECT_EQ(run.out.substr(header.size()), plain.out.substr(plain.out.find(plainHeaderEnd) + plainHeaderEnd.size()))
        << "everything after the header as for the plain file";
    EXPECT_EQ(run.mask, plain.mask);
    // The loop below indexes 4 points and faces, so a wrong count must stop the test here.
    ASSERT_EQ(run.nPoints, 4);
    ASSERT_EQ(run.nFaces, 4);
    for (int i = 0; i < 4; ++i) {
        const POINT_PLY& a = run.points[i];
        const POINT_PLY& b = plain.points[i];
        // Fields that neither file declares are compared too, so both reads must leave the same
        // value in them.
        const float av[12] = {a.x, a.y, a.z, a.nx, a.ny, a.nz, a.u, a.v, a.confidence, a.red, a.green, a.blue};
        const float bv[12] = {b.x, b.y, b.z, b.nx, b.ny, b.nz, b.u, b.v, b.confidence, b.red, b.green, b.blue};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(av[k], bv[k]) << "point " << i << " field " << k;
        EXPECT_EQ(run.Corners(i), plain.Corners(i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RealFileTest,
                         testing::Combine(testing::ValuesIn(kShapes),
                                          testing::Values(Form::Ascii, Form::Little, Form::Big)),
                         [](const testing::TestParamInfo<std::tuple<Shape, Form>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    plytest::FormName(std::get<1>(info.param));
                         });

TEST(RealFiles, GroupsWithAMemberMissingAreRefused)
{
    // Each row lacks one member of a single group. The second has x, z, y complete but out of
    // order, so only the missing green may be reported.
    const struct {
        std::vector<Prop> props;
        const char* line;
    } rows[] = {
        {{kX, kY}, "ScanPlyHeader ERROR : Incomplete group (x,y,z) : property z missing\n"},
        {{kX, kZ, kY, kRed, kBlue}, "ScanPlyHeader ERROR : Incomplete group (red,green,blue) : property green missing\n"},
        {{kX, kY, kZ, kNx, kNy}, "ScanPlyHeader ERROR : Incomplete group (nx,ny,nz) : property nz missing\n"},
        {{{PLY_SCALAR_FLOAT32, "t"}, kX, kY, kZ}, "ScanPlyHeader ERROR : Incomplete group (u,v) : property u missing\n"},
    };
    for (Form form : {Form::Ascii, Form::Little, Form::Big}) {
        for (const auto& r : rows) {
            ReadResult run;
            // The data rows match the shortened header, so the refusal comes from the header and
            // not from data that ends early.
            plytest::ReadBytes(Build(form, "", {{"vertex", 4, r.props}, kFace}), &run);
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.Error(), "(ReadPly) : invalid PLY header");
            // Guards the subtraction below, which is unsigned and would wrap if the output were
            // shorter than the expected line. The message must be the last thing printed.
            ASSERT_GE(run.out.size(), std::string(r.line).size());
            EXPECT_EQ(run.out.substr(run.out.size() - std::string(r.line).size()), r.line) << run.out;
        }
    }
}

// The headers are written out by hand because Build can only produce type names from
// PLY_ScalarName and integer counts.
TEST(RealFiles, ElementsThatCannotBeReadPastAreRefused)
{
    const std::string vertex = "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
    // In the second row the unknown type is the list's count type, while its item type is valid.
    // The third breaks after complete vertex and face elements, so an element that would only be
    // read past is still checked.
    const struct {
        std::string declarations;
        const char* line;
    } rows[] = {
        {vertex + "property half weight\n",
         "ScanPlyHeader ERROR : Unknown type (half) of property weight in element vertex\n"},
        {"element edge 2\nproperty int vertex1\nproperty list byte int more\n" + vertex,
         "ScanPlyHeader ERROR : Unknown type (byte) of property more in element edge\n"},
        {vertex + "element face 0\nelement edge many\nproperty int vertex1\n",
         "ScanPlyHeader ERROR : No count for element edge\n"},
    };
    for (const auto& r : rows) {
        ReadResult run;
        plytest::ReadBytes(plytest::File(Form::Ascii, r.declarations, "0 0 0\n"), &run);
        EXPECT_FALSE(run.ok) << r.declarations;
        ASSERT_GE(run.out.size(), std::string(r.line).size());
        EXPECT_EQ(run.out.substr(run.out.size() - std::string(r.line).size()), r.line) << run.out;
    }
}

} // namespace
