// The STL reader, binary and ASCII: welding of the corners into points, the
// values it hands over, its report, its refusals, pipes and every prefix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FormatsTestSupport.h"
#include "MeshText.h"
#include "formats/ReadStl.h"

using formatstest::MeshRun;

namespace {

// This and ReadAscii fix the form argument and so fit the reader type the test helpers take. Tests
// of refusals and prefixes use them because a damaged or very short file may not show which form
// it is.
bool ReadBinary(FILE* f, const char* name, int* np, POINT_PLY** p, int* nf, FACE_PLY** fs, uint8_t* m, MeshStatus* s)
{
    return ReadStlStream(f, name, false, np, p, nf, fs, m, s);
}

bool ReadAscii(FILE* f, const char* name, int* np, POINT_PLY** p, int* nf, FACE_PLY** fs, uint8_t* m, MeshStatus* s)
{
    return ReadStlStream(f, name, true, np, p, nf, fs, m, s);
}

// A binary STL of the given triangles, nine floats each, written byte by byte
// in little-endian order.
std::string Binary(const std::vector<std::vector<float>>& triangles, uint32_t count, const std::string& header = "")
{
    std::string out(80, ' ');
    // The header must be at most 80 characters; a longer one would lengthen the string and push
    // the count out of its place.
    out.replace(0, header.size(), header);
    // Lowest byte first, whatever the machine's own order: a count of 4 gives 04 00 00 00.
    for (int k = 0; k < 4; ++k) out += static_cast<char>((count >> (8 * k)) & 0xFF);
    for (const auto& t : triangles) {
        // The normal is left at zero, so any face normal the reader hands over must have been
        // worked out from the corners.
        out += std::string(12, '\0');
        for (float v : t) {
            uint32_t w;
            // Copies the float's bits into an integer that can be shifted: 1.0f is 0x3F800000 and
            // is written 00 00 80 3F.
            std::memcpy(&w, &v, 4);
            for (int k = 0; k < 4; ++k) out += static_cast<char>((w >> (8 * k)) & 0xFF);
        }
        out += std::string(2, '\0');
    }
    return out;
}

// An array and not a pointer, because a test below uses sizeof to find the text's length.
const char kTetraAscii[] =
    "solid tetra\n"
    " facet normal 0 0 -1\n  outer loop\n   vertex 0 0 0\n   vertex 0 1 0\n   vertex 1 0 0\n  endloop\n endfacet\n"
    " facet normal 0 -1 0\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 0 1\n  endloop\n endfacet\n"
    " facet normal -1 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 0 0 1\n   vertex 0 1 0\n  endloop\n endfacet\n"
    " facet normal 0.577 0.577 0.577\n  outer loop\n   vertex 1 0 0\n   vertex 0 1 0\n   vertex 0 0 1\n  endloop\n"
    " endfacet\nendsolid tetra\n";

// The triangles of kTetraAscii in the same order and with the same first corners, so that both
// forms weld to the same numbering.
const std::vector<std::vector<float>> kTetraTriangles = {
    {0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Corners welded in the order they come: (0,0,0) 0, (0,1,0) 1, (1,0,0) 2, (0,0,1) 3.
const std::vector<std::vector<float>> kWeldedPoints = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
// Each corner replaced by the number of its welded point. The last triangle, (1,0,0) (0,1,0)
// (0,0,1), becomes 2, 1, 3.
const std::vector<std::vector<uint32_t>> kWeldedFaces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {2, 1, 3}};

// An ASSERT here leaves only this function, so the caller still goes on to the remaining forms. It
// must return void for ASSERT to compile.
void ExpectTetra(const MeshRun& run, const std::string& what)
{
    ASSERT_TRUE(run.ok) << what << ": " << run.Error() << "\n" << run.out;
    ASSERT_EQ(run.nPoints, 4) << what;
    ASSERT_EQ(run.nFaces, 4) << what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Position(i), kWeldedPoints[i]) << what << " " << i;
    for (int f = 0; f < 4; ++f) EXPECT_EQ(run.Corners(f), kWeldedFaces[f]) << what << " " << f;
    EXPECT_EQ(run.mask, 0x41) << what;
    // The text gives this normal but the binary data holds zeros, so the value can only come from
    // the corners in the binary runs.
    EXPECT_EQ(run.faces[0].nz, -1.0f) << what;
}

TEST(ReadStl, BothFormsWeldTheTetrahedron)
{
    const std::string crlf = [] {
        std::string s;
        for (const char* c = kTetraAscii; *c; ++c) s += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
        return s;
    }();
    // Raises the keywords and the solid's name alike; digits, signs and points are left as they
    // are, so the geometry does not change.
    const std::string upper = [] {
        std::string s = kTetraAscii;
        for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return s;
    }();
    const std::string binary = Binary(kTetraTriangles, 4);
    // The 16-byte block is smaller than the 84-byte binary header and a 50-byte triangle, so both
    // have to be put together from several blocks.
    for (size_t block : {size_t(1) << 20, size_t(16)}) {
        formatstest::BlockSize size(block);
        // sizeof counts the closing NUL, so taking off 2 drops that and the last line feed. The
        // final row is binary with a header that begins with "solid", so that word alone must not
        // decide the form.
        const struct {
            std::string bytes;
            const char* what;
        } forms[] = {{kTetraAscii, "ascii"},
                     {crlf, "crlf"},
                     {upper, "upper case"},
                     {std::string(kTetraAscii, sizeof kTetraAscii - 2), "no last line feed"},
                     {binary, "binary"},
                     {Binary(kTetraTriangles, 4, "solid tetra, binary all the same"), "binary named solid"}};
        for (const auto& f : forms) {
            MeshRun run;
            // No form is passed, so it has to be recognised from the bytes.
            formatstest::ReadBytes(f.bytes, "tetra.stl", &run);
            ExpectTetra(run, f.what);
        }
    }
}

TEST(ReadStl, CornersAtOnePositionBecomeOnePoint)
{
    // A cube: twelve triangles, 36 corners, 8 positions.
    const shapes::Shape cube = shapes::Shuffled(shapes::Cube(1), 5);
    MeshRun run;
    formatstest::ReadBytes(meshtext::StlBinary(cube), "cube.stl", &run);
    ASSERT_TRUE(run.ok) << run.Error();
    ASSERT_EQ(run.nPoints, 8);
    ASSERT_EQ(run.nFaces, 12);
    // STL stores three corners per triangle and no sharing, so 12 * 3 = 36 corners come in for the
    // cube's 8 positions.
    EXPECT_NE(run.out.find("Welding        : 36 corners welded into 8 points\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.mask, 0x41) << "closed and outward after welding";
    // Every corner keeps its position; points are numbered as they first come.
    uint32_t next = 0;
    for (int f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = run.faces[f].pVertex[k];
            // The shape numbers its points in its own way, so s and p may differ for one corner.
            // Only their positions can be compared.
            const uint32_t s = cube.tri[3 * f + k];
            EXPECT_EQ(run.Position(static_cast<int>(p)),
                      (std::vector<float>{cube.xyz[3 * s], cube.xyz[3 * s + 1], cube.xyz[3 * s + 2]}));
            ASSERT_LE(p, next);
            if (p == next) ++next;
        }

    // -0 is the position 0; positions one float apart stay apart.
    const float tiny = std::nextafter(1.0f, 2.0f);
    MeshRun signs;
    // Triangle 0 makes points 0, 1, 2. Triangle 1 starts at (-0,-0,0), which must find point 0,
    // giving 0, 2, 1. Triangle 2 makes point 3 from tiny, reuses 2 and makes 4.
    formatstest::ReadBytes(Binary({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {-0.0f, -0.0f, 0, 0, 1, 0, 1, 0, 0}, {tiny, 0, 0, 0, 1, 0, 0, 0, 1}},
                                  3),
                           "signs.stl", &signs);
    ASSERT_TRUE(signs.ok) << signs.Error();
    EXPECT_EQ(signs.nPoints, 5);
    EXPECT_EQ(signs.Corners(1), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(signs.Corners(2), (std::vector<uint32_t>{3, 2, 4}));
    // -0 and 0 compare equal, so signbit is needed to see that the later -0 did not overwrite the
    // stored 0.
    EXPECT_FALSE(std::signbit(signs.points[0].x)) << "the first corner's value is kept";
}

TEST(ReadStl, Reports)
{
    MeshRun ascii;
    formatstest::ReadBytes(kTetraAscii, "tetra.stl", &ascii);
    ASSERT_TRUE(ascii.ok) << ascii.Error();
    // The end of both reports. They differ above it only in the form's name and in what was read
    // past.
    const std::string coherence =
        "Coherence check:\n"
        "\tUnconnected points: 0 (vertex belonging to no face)\n"
        "\tUnshared edges    : 0 (imply holes)\n"
        "\tInverted facets   : 0 (imply wrong facets orientations)\n"
        "\tNormal tests      : Success (Good=1, Bad=0)\n"
        "ReadSTL completed.\n\n";
    EXPECT_EQ(ascii.out,
              "ReadSTL\n"
              "Input STL file : tetra.stl\n"
              "File format    : ASCII\n"
              "Vertex count   : 4\n"
              "Face count     : 4\n"
              "Welding        : 12 corners welded into 4 points\n"
              "Read past      : 4 facet normals\n" + coherence);

    MeshRun binary;
    // Three bytes more than the count calls for are not an error; they are read past and reported.
    formatstest::ReadBytes(Binary(kTetraTriangles, 4) + std::string(3, '\0'), "tetra.stl", &binary);
    ASSERT_TRUE(binary.ok) << binary.Error();
    EXPECT_EQ(binary.out,
              "ReadSTL\n"
              "Input STL file : tetra.stl\n"
              "File format    : binary\n"
              "Vertex count   : 4\n"
              "Face count     : 4\n"
              "Welding        : 12 corners welded into 4 points\n"
              "Read past      : 4 facet normals, 4 attribute words, 3 bytes after the last triangle\n" + coherence);
}

TEST(ReadStl, RefusalsSayWhereAndWhat)
{
    // 84 + 2 * 50 = 184 bytes, the size named in the first refusal. A header promising 100
    // triangles would need 84 + 5000 = 5084.
    const std::string two = Binary({kTetraTriangles[0], kTetraTriangles[1]}, 2);
    const float nan = std::nanf("");
    const struct {
        std::string bytes;
        bool ascii;
        // The text straight after the file name, with its leading space: a line for ASCII, a
        // triangle and byte for binary corners, or only a colon when the file as a whole is
        // refused.
        const char* error;
    } rows[] = {
        {Binary({kTetraTriangles[0], kTetraTriangles[1]}, 100), false,
         " : the header gives 100 triangles (5084 bytes) but the file holds 184 bytes"},
        {Binary({}, 0xFFFFFFFFu), false, " : 4294967295 triangles is more than the reader takes (715827882)"},
        {two.substr(0, 83), false, " : the file ends inside the 84-byte header and count"},
        {Binary({kTetraTriangles[0], {0, 0, 0, 1, nan, 0, 0, 1, 0}}, 2), false,
         " triangle 1 (byte 134) : corner 1 has a coordinate that is not finite (nan)"},
        {"solid x\n", true, " line 2 : the file ends inside the solid"},
        {"solid x\nfacet normal 0 0\nouter loop\n", true, " line 3 : expected 3 numbers after \"normal\", found \"outer\""},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n", true,
         " line 6 : expected \"vertex\", found \"endloop\""},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nvertex 1 1 0\n", true,
         " line 7 : expected \"endloop\", found \"vertex\""},
        {"solid x\nfacet normal 0 0 1\nloop\n", true, " line 3 : expected \"outer\", found \"loop\""},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 inf\n", true,
         " line 4 : coordinate z is not a finite number (inf)"},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0,5\n", true,
         " line 4 : expected 3 numbers after \"vertex\", found \"0,5\""},
        {"solid x\nfacets\n", true, " line 2 : expected \"facet\" or \"endsolid\", found \"facets\""},
        {"solid x\nendsolid x\nsolid y\nendsolid y\nmore\n", true,
         " line 5 : expected \"solid\", found \"more\""},
        {"solid x\nfacet normal 0 0 " + std::string(600, '1') + "\n", true,
         " line 2 : a token of more than 512 bytes after \"normal\""},
        {"solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n", true,
         " line 9 : the file ends inside the solid"},
    };
    for (const auto& r : rows) {
        MeshRun run;
        formatstest::ReadBytes(r.bytes, "bad.stl", &run, r.ascii ? ReadAscii : ReadBinary);
        EXPECT_FALSE(run.ok) << r.error;
        EXPECT_EQ(run.Error(), std::string("(ReadSTL) bad.stl") + r.error);
        EXPECT_EQ(run.points, nullptr);
        EXPECT_EQ(run.faces, nullptr);
    }

    // Through a pipe, a binary file's count cannot be checked first: it ends early instead.
    MeshRun cut;
    // Sends 164 of the 184 bytes: the header, triangle 0 and 30 bytes of triangle 1. Read from a
    // file, the count would be refused before any triangle was read.
    formatstest::ReadThroughPipe(two.substr(0, 84 + 50 + 30), "cut.stl", &cut);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.Error(), "(ReadSTL) cut.stl triangle 1 (byte 134) : data ends early");
}

TEST(ReadStl, EveryPrefixReadsOrFailsCleanly)
{
    const shapes::Shape shape = shapes::Shuffled(shapes::Cube(1), 7);
    const struct {
        std::string bytes;
        formatstest::Reader reader;
    } files[] = {{meshtext::StlBinary(shape), ReadBinary}, {meshtext::StlAscii(shape), ReadAscii}};
    for (const auto& file : files) {
        // Starts at the empty input and ends with the whole file, one byte more each time.
        for (size_t n = 0; n <= file.bytes.size(); ++n) {
            formatstest::BlockSize size(16 + n % 48);
            MeshRun run;
            formatstest::ReadBytes(file.bytes.substr(0, n), "prefix.stl", &run, file.reader);
            if (run.ok) {
                // Only the whole file, or an ASCII one cut inside its last line.
                EXPECT_GT(n + 15, file.bytes.size()) << n;
                // A prefix that reads must give every face; a mesh with some of its triangles
                // missing is not accepted as success.
                EXPECT_EQ(run.nFaces, shape.Faces()) << n;
                continue;
            }
            EXPECT_EQ(run.points, nullptr) << n;
            EXPECT_EQ(run.faces, nullptr) << n;
            // Compares the 20 characters of "(ReadSTL) prefix.stl" and leaves out the place after
            // them, which depends on the cut and the form.
            EXPECT_EQ(run.status.context.compare(0, 20, "(ReadSTL) prefix.stl"), 0) << n << " " << run.Error();
        }
    }
}

TEST(ReadStl, LongStreamsOfUnknownSizeReadAsTheFile)
{
    const shapes::Shape torus = shapes::Shuffled(shapes::TorusWithFaces(20000), 9);
    // The same torus in both forms. Through the pipe its size is unknown, yet points, faces and
    // their order must match the run from the file.
    for (const std::string& bytes : {meshtext::StlBinary(torus), meshtext::StlAscii(torus)}) {
        MeshRun file, pipe;
        formatstest::ReadBytes(bytes, "torus.stl", &file);
        formatstest::ReadThroughPipe(bytes, "torus.stl", &pipe);
        // Only labels a failure: the ASCII form starts with the s of "solid".
        formatstest::ExpectSameMesh(file, pipe, bytes[0] == 's' ? "ascii" : "binary");
        // Welding must bring back exactly the shape's own number of points, though the file
        // repeats a point for each triangle that uses it. One corner left unwelded would also
        // leave open edges and change the mask.
        EXPECT_EQ(file.nPoints, torus.Points());
        EXPECT_EQ(file.mask, 0x41);
    }
}

} // namespace
