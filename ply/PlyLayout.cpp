/*
 * Holds the fixed tables that tie PLY type words and point groups to sizes and POINT_PLY fields,
 * with the lookups over them. It also builds the layout for traditional headers and formats
 * failure texts. The lookups scan kScalars from the top and fall back to a neutral result instead
 * of failing, so callers have to test for it.
 */
#include "ply/PlyLayout.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ply/readPLY.h"

namespace {

struct ScalarRow {
    const char* name;
    const char* alias;
    PlyScalar type;
    size_t size;
};

const ScalarRow kScalars[] = {
    {"char", "int8", PLY_SCALAR_INT8, 1},
    {"uchar", "uint8", PLY_SCALAR_UINT8, 1},
    {"short", "int16", PLY_SCALAR_INT16, 2},
    {"ushort", "uint16", PLY_SCALAR_UINT16, 2},
    {"int", "int32", PLY_SCALAR_INT32, 4},
    {"uint", "uint32", PLY_SCALAR_UINT32, 4},
    {"float", "float32", PLY_SCALAR_FLOAT32, 4},
    {"double", "float64", PLY_SCALAR_FLOAT64, 8},
};

} // namespace

// The order is the slot numbering that vertexTypes shares, so rows cannot be moved alone. Unused
// places hold "" and 0; since 0 can also be a real offset, loops must stop at members.
const PLY_GROUP kPlyGroups[5] = {
    {3, "(x,y,z)", {"x", "y", "z"}, {offsetof(POINT_PLY, x), offsetof(POINT_PLY, y), offsetof(POINT_PLY, z)}},
    {1, "(confidence)", {"confidence", "", ""}, {offsetof(POINT_PLY, confidence), 0, 0}},
    {3, "(red,green,blue)", {"red", "green", "blue"},
     {offsetof(POINT_PLY, red), offsetof(POINT_PLY, green), offsetof(POINT_PLY, blue)}},
    {2, "(u,v)", {"u", "v", ""}, {offsetof(POINT_PLY, u), offsetof(POINT_PLY, v), 0}},
    {3, "(nx,ny,nz)", {"nx", "ny", "nz"}, {offsetof(POINT_PLY, nx), offsetof(POINT_PLY, ny), offsetof(POINT_PLY, nz)}},
};

PlyScalar PLY_ScalarFromName(const char* word)
{
    for (const ScalarRow& row : kScalars)
        if (std::strcmp(word, row.name) == 0 || std::strcmp(word, row.alias) == 0) return row.type;
    return PLY_SCALAR_NONE;
}

size_t PLY_ScalarSize(PlyScalar type)
{
    for (const ScalarRow& row : kScalars)
        if (row.type == type) return row.size;
    return 0;
}

const char* PLY_ScalarName(PlyScalar type)
{
    for (const ScalarRow& row : kScalars)
        if (row.type == type) return row.name;
    return "none";
}

void PLY_DefaultLayout(PLY_LAYOUT* layout)
{
    for (int slot = 0; slot < 5; ++slot)
        for (int k = 0; k < 3; ++k)
            layout->vertexTypes[slot][k] = slot == 2 ? PLY_SCALAR_UINT8 : PLY_SCALAR_FLOAT32;
    layout->faceElement = "face";
    layout->faceProperties.assign(1, PLY_PROPERTY{PLY_SCALAR_UINT32, PLY_SCALAR_UINT8});
    layout->indexProperty = 0;
    // Leaving the element list empty, with both element indices at -1, selects the traditional
    // data section: points first, then faces. Stale elements from an earlier header would override
    // that.
    layout->elements.clear();
    layout->vertexElement = -1;
    layout->faceElementIndex = -1;
}

bool PLY_Fail(PLY_STATUS* status, const char* context, const char* format, ...)
{
    if (!status) return false;
    // Both texts are cut to fit and stay terminated: at most 63 characters of context and 255 of
    // detail.
    std::snprintf(status->context, sizeof status->context, "%s", context);
    va_list args;
    va_start(args, format);
    std::vsnprintf(status->detail, sizeof status->detail, format, args);
    va_end(args);
    return false;
}
