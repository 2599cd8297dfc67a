#ifndef TORVANE_TESTS_PLY_PLYTESTSUPPORT_H
#define TORVANE_TESTS_PLY_PLYTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "ply/PlyInternal.h"
#include "ply/readPLY.h"

namespace plytest {

// One run of PLY_ReadPlyStream over bytes held in memory (fmemopen), with its
// standard output captured. Frees the arrays it was handed.
struct ReadResult {
    bool ok = false;
    std::string out;
    int nPoints = -7;
    int nFaces = -7;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint8_t mask = 0;
    PLY_STATUS status{};

    ReadResult() = default;
    ReadResult(const ReadResult&) = delete;
    ReadResult& operator=(const ReadResult&) = delete;
    ~ReadResult();
    std::string Error() const { return std::string(status.context) + " : " + status.detail; }
    std::vector<uint32_t> Corners(int face) const;
};

// Reads the bytes; counts start at 0 as a fresh mesh's do.
void ReadBytes(const std::string& bytes, ReadResult* run);

enum class Form { Ascii, Little, Big };
const char* FormKeyword(Form form);
const char* FormName(Form form);

// Builds a data section value by value in one form: ASCII values separated by
// spaces (NewLine() ends a row), binary values in the form's byte order.
class Data {
public:
    explicit Data(Form f) : form(f) {}
    Data& Value(PlyScalar type, double v);
    Data& F(float v) { return Value(PLY_SCALAR_FLOAT32, v); }
    Data& U8(unsigned v) { return Value(PLY_SCALAR_UINT8, v); }
    Data& I32(int32_t v) { return Value(PLY_SCALAR_INT32, v); }
    Data& U32(uint32_t v) { return Value(PLY_SCALAR_UINT32, v); }
    Data& NewLine();
    const std::string& Bytes() const { return bytes; }

private:
    Form form;
    std::string bytes;
};

// "ply\nformat <form> 1.0\n" + declarations + "end_header\n" + data.
std::string File(Form form, const std::string& declarations, const std::string& data);

// A closed tetrahedron with outward, counter-clockwise faces: positions
// only, in the given form, faces as "list uchar int".
std::string Tetrahedron(Form form);

// ReadPly on the file, its report on standard output, the arrays freed; for
// death tests, in which the reader ends the process.
void ReadPath(const std::string& path);

// Writes bytes to a fresh file in the test's temporary directory; the file is
// removed when the test program ends.
std::string WriteTemp(const std::string& name, const std::string& bytes);

} // namespace plytest

#endif
