/*
 * Feeds PLY bytes to the reader and builds the files that the tests feed it. Data collects values
 * in one form, File puts a header in front of them, and the string goes either to ReadBytes, which
 * reads it from memory and keeps the outcome in a ReadResult, or through WriteTemp to disk, to be
 * opened by name. WriteTemp records its paths in one shared list, which a global test environment
 * walks at the end to delete the files.
 */
#include "PlyTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plytest {

namespace {

// Files written by WriteTemp, removed once every test of the process has run
// (never by a death test's child, which ends before that).
std::vector<std::string>& Written()
{
    // Built on the first call, so the order in which static objects are initialised does not
    // matter.
    static std::vector<std::string> files;
    return files;
}

class RemoveWritten : public testing::Environment {
public:
    void TearDown() override
    {
        for (const std::string& f : Written()) std::remove(f.c_str());
    }
};

// The variable exists for its initialiser, which registers the environment during static
// initialisation; GoogleTest takes ownership and deletes it.
testing::Environment* const kRemoveWritten = testing::AddGlobalTestEnvironment(new RemoveWritten);

} // namespace

ReadResult::~ReadResult()
{
    PLY_FreeArrays(nFaces, points, faces);
}

std::vector<uint32_t> ReadResult::Corners(int face) const
{
    // Copies the indices, so the result outlives the arrays. The face number is not checked and
    // must lie in 0..nFaces-1.
    return std::vector<uint32_t>(faces[face].pVertex, faces[face].pVertex + faces[face].nVertex);
}

// Resets the counts but not the array pointers, so each call needs a fresh ReadResult. If the open
// fails, the ASSERT returns early with ok still false.
void ReadBytes(const std::string& bytes, ReadResult* run)
{
    // fmemopen refuses an empty buffer; a temporary file stands in for it.
    FILE* f = bytes.empty() ? std::tmpfile()
                            : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    run->nPoints = 0;
    run->nFaces = 0;
    testing::internal::CaptureStdout();
    run->ok = PLY_ReadPlyStream(f, &run->nPoints, &run->points, &run->nFaces, &run->faces, &run->mask,
                                &run->status);
    std::fflush(stdout);
    // Also ends the capture begun above, so nothing between the two may return early.
    run->out = testing::internal::GetCapturedStdout();
    std::fclose(f);
}

const char* FormKeyword(Form form)
{
    switch (form) {
    case Form::Ascii: return "ascii";
    case Form::Little: return "binary_little_endian";
    case Form::Big: return "binary_big_endian";
    }
    return "";
}

const char* FormName(Form form)
{
    switch (form) {
    case Form::Ascii: return "Ascii";
    case Form::Little: return "Little";
    case Form::Big: return "Big";
    }
    return "";
}

Data& Data::Value(PlyScalar type, double v)
{
    if (form == Form::Ascii) {
        // Nine significant digits bring a float back unchanged; integers lose their fraction
        // first, so 2.7 is written as 2.
        char text[64];
        if (type == PLY_SCALAR_FLOAT32 || type == PLY_SCALAR_FLOAT64) std::snprintf(text, sizeof text, "%.9g ", v);
        else std::snprintf(text, sizeof text, "%lld ", static_cast<long long>(v));
        bytes += text;
        return *this;
    }
    // Values are laid down in host order and reversed for Big: a uint32 3 is 03 00 00 00, then 00
    // 00 00 03. An integer type needs a v within its range, since the conversion is undefined
    // otherwise.
    unsigned char raw[8];
    size_t n = PLY_ScalarSize(type);
    switch (type) {
    case PLY_SCALAR_INT8: raw[0] = static_cast<unsigned char>(static_cast<int8_t>(v)); break;
    case PLY_SCALAR_UINT8: raw[0] = static_cast<uint8_t>(v); break;
    case PLY_SCALAR_INT16: { int16_t x = static_cast<int16_t>(v); std::memcpy(raw, &x, 2); break; }
    case PLY_SCALAR_UINT16: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(raw, &x, 2); break; }
    case PLY_SCALAR_INT32: { int32_t x = static_cast<int32_t>(v); std::memcpy(raw, &x, 4); break; }
    case PLY_SCALAR_UINT32: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(raw, &x, 4); break; }
    case PLY_SCALAR_FLOAT32: { float x = static_cast<float>(v); std::memcpy(raw, &x, 4); break; }
    case PLY_SCALAR_FLOAT64: std::memcpy(raw, &v, 8); break;
    default: n = 0; break;
    }
    // The test machine is little-endian (checked in PlyDataTest).
    if (form == Form::Big)
        for (size_t i = 0; i < n / 2; ++i) std::swap(raw[i], raw[n - 1 - i]);
    bytes.append(reinterpret_cast<const char*>(raw), n);
    return *this;
}

Data& Data::NewLine()
{
    if (form == Form::Ascii) {
        // Value leaves a space after each number; the last one becomes the line end. A row without
        // values gives a blank line.
        if (!bytes.empty() && bytes.back() == ' ') bytes.back() = '\n';
        else bytes += '\n';
    }
    return *this;
}

std::string File(Form form, const std::string& declarations, const std::string& data)
{
    return std::string("ply\nformat ") + FormKeyword(form) + " 1.0\n" + declarations + "end_header\n" + data;
}

std::string Tetrahedron(Form form)
{
    // Face 0 2 1 has the normal (0,1,0) x (1,0,0) = (0,0,-1), pointing away from vertex 3. The
    // binary data takes 4*12 + 4*(1+12) = 100 bytes.
    Data d(form);
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& q : p) d.F(q[0]).F(q[1]).F(q[2]).NewLine();
    const int t[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (const auto& f : t) d.U8(3).I32(f[0]).I32(f[1]).I32(f[2]).NewLine();
    return File(form,
                "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                "element face 4\nproperty list uchar int vertex_indices\n",
                d.Bytes());
}

void ReadPath(const std::string& path)
{
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    ReadPly(path.c_str(), &nPoints, &points, &nFaces, &faces);
    PLY_FreeArrays(nFaces, points, faces);
}

std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs of the same test in two build trees apart.
    std::string file = std::string("torvane_") + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                       info->name() + "_" + name;
    // Names of parameterised tests contain slashes, which would otherwise be taken for
    // directories.
    for (char& c : file)
        if (c == '/') c = '_';
    const std::string path = testing::TempDir() + file;
    // Recorded before the open, so that a partly written file is removed too.
    Written().push_back(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace plytest
