#ifndef TORVANE_PLY_PLYLAYOUT_H
#define TORVANE_PLY_PLYLAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The scalar types a PLY header may declare. NONE marks a word outside the
// table, and a property that is not a list (as a count type).
enum PlyScalar : uint8_t {
    PLY_SCALAR_NONE = 0,
    PLY_SCALAR_INT8,
    PLY_SCALAR_UINT8,
    PLY_SCALAR_INT16,
    PLY_SCALAR_UINT16,
    PLY_SCALAR_INT32,
    PLY_SCALAR_UINT32,
    PLY_SCALAR_FLOAT32,
    PLY_SCALAR_FLOAT64,
};

// Maps a type word, in either spelling (uchar / uint8, float / float32, ...),
// to its scalar type; any other word gives PLY_SCALAR_NONE.
PlyScalar PLY_ScalarFromName(const char* word);
// Bytes of one binary value: 1, 2, 4 or 8; 0 for PLY_SCALAR_NONE.
size_t PLY_ScalarSize(PlyScalar type);
// The word used for the type in error messages ("uchar", "float", ...).
const char* PLY_ScalarName(PlyScalar type);

// The five point groups by slot (see readPLY.h): how many members, their
// names as messages give them, and the POINT_PLY field of each.
struct PLY_GROUP {
    int members;
    const char* label;
    const char* names[3];
    uint8_t offsets[3];
};
extern const PLY_GROUP kPlyGroups[5];

// Where a vertex value lands: nowhere (read by its type and dropped).
constexpr int8_t PLY_DROPPED = -1;

// One declared property. countType is PLY_SCALAR_NONE for a scalar
// property; for a list it is the count's type and type the items'. For the
// vertex element, offset is the byte offset of the POINT_PLY field that
// receives the value, or PLY_DROPPED.
struct PLY_PROPERTY {
    PlyScalar type;
    PlyScalar countType;
    int8_t offset = PLY_DROPPED;
    std::string name = std::string();
};

// One declared element: its name, its count as declared (saturated to the
// int64 range; countText keeps the digits for messages) and its properties.
struct PLY_ELEMENT {
    std::string name;
    int64_t count = 0;
    std::string countText;
    std::vector<PLY_PROPERTY> properties;
};

// What the header declares about the data, beyond the counts and the
// group positions.
struct PLY_LAYOUT {
    // Declared type per group slot and per value of the group (x, y, z;
    // confidence; red, green, blue; u, v; nx, ny, nz). A word outside the
    // type table leaves the group's traditional type: float, or uchar for
    // the colour.
    PlyScalar vertexTypes[5][3];
    // Name of the element read as polygons, for error messages.
    std::string faceElement;
    // The face element's properties in header order, and which of them is
    // the index list. A face element that declares no list, or a type word
    // outside the table, is read as one uchar-counted list of uint indices.
    std::vector<PLY_PROPERTY> faceProperties;
    int indexProperty;
    // Every element in header order, and which of them are read as the
    // points and as the polygons (-1: none). Empty: the traditional data
    // section, points by the group positions, then faces by faceProperties.
    std::vector<PLY_ELEMENT> elements;
    int vertexElement = -1;
    int faceElementIndex = -1;
};

// The layout of a header that declares every group with the traditional
// types and faces as "property list uchar uint vertex_indices".
void PLY_DefaultLayout(PLY_LAYOUT* layout);

// Why a stage failed, in the two texts PLY_FatalError prints.
struct PLY_STATUS {
    char context[64];
    char detail[256];
};

// Fills status (when not null) with the context and the printf-formatted
// detail; returns false so that a failing stage can return its result.
bool PLY_Fail(PLY_STATUS* status, const char* context, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif
