#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "ply/PlyInternal.h"

namespace {

// Bytes of the smallest row an element can have: one digit and a separator
// per ASCII value, the declared bytes per binary value, empty lists.
uint64_t LeastRow(const std::vector<PLY_PROPERTY>& properties, bool ascii)
{
    uint64_t bytes = 0;
    for (const PLY_PROPERTY& p : properties)
        bytes += ascii ? 2 : PLY_ScalarSize(p.countType != PLY_SCALAR_NONE ? p.countType : p.type);
    return bytes;
}

struct Counted {
    const char* what;     // "vertex", "face" or the element's name
    long long count;      // as read for the arrays, or as declared
    const char* text;     // the declared digits, when there are any
    uint64_t rowBytes;
};

bool Refuse(const Counted& c, const char* format, PLY_STATUS* status)
{
    char value[64];
    if (c.text && *c.text) std::snprintf(value, sizeof value, "%.40s", c.text);
    else std::snprintf(value, sizeof value, "%lld", c.count);
    return PLY_Fail(status, "(ReadPly)", format, c.what, value);
}

} // namespace

long long PLY_RemainingBytes(FILE* f)
{
    const long pos = std::ftell(f);
    if (pos < 0) return -1;
    struct stat st;
    const int fd = fileno(f);
    if (fd >= 0) {
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
        return st.st_size > pos ? static_cast<long long>(st.st_size - pos) : 0;
    }
    // A stream without a descriptor (memory): measure by seeking.
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, pos, SEEK_SET) != 0 || size < 0) return -1;
    return size > pos ? static_cast<long long>(size - pos) : 0;
}

bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, long long remaining, int nGroups, const int* positions,
                     const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    std::vector<Counted> counted;
    if (layout.elements.empty()) {
        // The traditional section: the declared groups, then the faces.
        uint64_t vertexBytes = 0;
        for (int slot = 0; slot < 5; ++slot)
            if (positions[slot] >= 0 && positions[slot] < nGroups)
                for (int k = 0; k < kPlyGroups[slot].members; ++k)
                    vertexBytes += ascii ? 2 : PLY_ScalarSize(layout.vertexTypes[slot][k]);
        counted.push_back(Counted{"vertex", nPoints, nullptr, vertexBytes});
        counted.push_back(Counted{"face", nFaces, nullptr, LeastRow(layout.faceProperties, ascii)});
    } else {
        for (size_t e = 0; e < layout.elements.size(); ++e) {
            const PLY_ELEMENT& el = layout.elements[e];
            const bool isVertex = static_cast<int>(e) == layout.vertexElement;
            const bool isFace = static_cast<int>(e) == layout.faceElementIndex;
            // A count the header could not read leaves the caller's value, which is the one read.
            const bool declared = !el.countText.empty();
            Counted c{isVertex ? "vertex" : isFace ? "face" : el.name.c_str(),
                      isVertex && !declared ? nPoints : isFace && !declared ? nFaces : static_cast<long long>(el.count),
                      declared ? el.countText.c_str() : nullptr,
                      LeastRow(isFace ? layout.faceProperties : el.properties, ascii)};
            counted.push_back(c);
        }
    }
    for (const Counted& c : counted) {
        if (c.count < 0) return Refuse(c, "negative %.64s count (%s)", status);
        if (c.count > INT_MAX) return Refuse(c, "%.64s count %s is more than 2147483647", status);
    }
    if (remaining < 0) return true;
    // The last ASCII value needs no separator after it; a binary section
    // starts after at least one byte of line end.
    const uint64_t room = static_cast<uint64_t>(remaining) + (ascii ? 1 : 0) - (ascii || remaining == 0 ? 0 : 1);
    uint64_t need = 0;
    for (const Counted& c : counted) {
        need += c.rowBytes * static_cast<uint64_t>(c.count);
        if (need > room) return Refuse(c, "%.64s count %s is more than the file can hold", status);
    }
    return true;
}
