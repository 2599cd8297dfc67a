#include "ply/PlyData.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "ply/PlyNumber.h"

namespace {

const char kAsciiContext[] = "(PLY_ReadAsciiPlyData)";
const char kBinaryContext[] = "(PLY_ReadBinaryPlyData)";

// One value of a vertex row: its declared type and where it lands.
struct Field {
    PlyScalar type;
    uint8_t offset;
    bool colour;
    uint8_t size;
};

struct GroupFields {
    int count;
    uint8_t offsets[3];
};

const GroupFields kGroupFields[5] = {
    {3, {offsetof(POINT_PLY, x), offsetof(POINT_PLY, y), offsetof(POINT_PLY, z)}},
    {1, {offsetof(POINT_PLY, confidence), 0, 0}},
    {3, {offsetof(POINT_PLY, red), offsetof(POINT_PLY, green), offsetof(POINT_PLY, blue)}},
    {2, {offsetof(POINT_PLY, u), offsetof(POINT_PLY, v), 0}},
    {3, {offsetof(POINT_PLY, nx), offsetof(POINT_PLY, ny), offsetof(POINT_PLY, nz)}},
};

// The values of one point in file order: for each group ordinal, the slot
// holding that position (slots tested in order), nothing when none does.
int VertexFields(int nGroups, const int* positions, const PLY_LAYOUT& layout, Field* out)
{
    int n = 0;
    for (int j = 0; j < nGroups; ++j) {
        for (int slot = 0; slot < 5; ++slot) {
            if (positions[slot] != j) continue;
            for (int k = 0; k < kGroupFields[slot].count; ++k)
                out[n++] = Field{layout.vertexTypes[slot][k], kGroupFields[slot].offsets[k],
                                 slot == PLY_SLOT_COLOR,
                                 static_cast<uint8_t>(PLY_ScalarSize(layout.vertexTypes[slot][k]))};
            break;
        }
    }
    return n;
}

void Store(POINT_PLY* p, uint8_t offset, float v)
{
    std::memcpy(reinterpret_cast<char*>(p) + offset, &v, sizeof v);
}

bool IsInteger(PlyScalar t) { return t != PLY_SCALAR_FLOAT32 && t != PLY_SCALAR_FLOAT64; }
bool IsSigned(PlyScalar t)
{
    return t == PLY_SCALAR_INT8 || t == PLY_SCALAR_INT16 || t == PLY_SCALAR_INT32;
}

float FromInteger(int64_t v, bool colour)
{
    if (colour) return static_cast<float>(static_cast<uint64_t>(v) & 0xFFu) / 255;
    return static_cast<float>(v);
}

// Corner index from a real value: anything that is not an index a point array
// could have becomes one that no point array has.
uint32_t IndexFromReal(double v)
{
    if (!(v >= 0.0 && v < 4294967296.0) || v != std::floor(v)) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// List count from a real value; false when it is no count at all.
bool CountFromReal(double v, uint64_t* count)
{
    if (!(v >= 0.0 && v <= 4294967295.0) || v != std::floor(v)) return false;
    *count = static_cast<uint64_t>(v);
    return true;
}

// ---- binary decoding: memcpy into an unsigned word, swap with shifts ----

inline uint16_t Load16(const unsigned char* p, bool swap)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}

inline uint32_t Load32(const unsigned char* p, bool swap)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

inline uint64_t Load64(const unsigned char* p, bool swap)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (swap) {
        const uint64_t lo = Load32(p, true);
        const uint64_t hi = Load32(p + 4, true);
        v = (lo << 32) | hi;
    }
    return v;
}

inline float LoadFloat(const unsigned char* p, bool swap)
{
    const uint32_t w = Load32(p, swap);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

inline double LoadDouble(const unsigned char* p, bool swap)
{
    const uint64_t w = Load64(p, swap);
    double d;
    std::memcpy(&d, &w, 8);
    return d;
}

// Integer value of an integer-typed binary value.
inline int64_t LoadInteger(PlyScalar t, const unsigned char* p, bool swap)
{
    switch (t) {
    case PLY_SCALAR_INT8: return static_cast<int8_t>(p[0]);
    case PLY_SCALAR_UINT8: return p[0];
    case PLY_SCALAR_INT16: return static_cast<int16_t>(Load16(p, swap));
    case PLY_SCALAR_UINT16: return Load16(p, swap);
    case PLY_SCALAR_INT32: return static_cast<int32_t>(Load32(p, swap));
    case PLY_SCALAR_UINT32: return Load32(p, swap);
    default: return 0;
    }
}

inline float LoadValue(const Field& f, const unsigned char* p, bool swap)
{
    if (f.type == PLY_SCALAR_FLOAT32) return LoadFloat(p, swap);
    if (f.type == PLY_SCALAR_FLOAT64) return static_cast<float>(LoadDouble(p, swap));
    return FromInteger(LoadInteger(f.type, p, swap), f.colour);
}

inline uint32_t LoadIndex(PlyScalar t, const unsigned char* p, bool swap)
{
    if (t == PLY_SCALAR_FLOAT32) return IndexFromReal(LoadFloat(p, swap));
    if (t == PLY_SCALAR_FLOAT64) return IndexFromReal(LoadDouble(p, swap));
    return static_cast<uint32_t>(LoadInteger(t, p, swap));
}

// ---- ASCII scanning ----

struct SpaceTable {
    bool space[256];
    SpaceTable()
    {
        for (int c = 0; c < 256; ++c) space[c] = c == ' ' || (c >= '\t' && c <= '\r');
    }
};
const SpaceTable kSpace;

inline bool Space(char c) { return kSpace.space[static_cast<unsigned char>(c)]; }

enum AsciiResult { ASCII_OK, ASCII_END, ASCII_BAD };

// Integer types read as %u (unsigned) or %d (signed) into 32 bits, as the C
// conversions store them; reals as %f or %lf.
struct AsciiValue {
    bool integer;
    int64_t i;
    double d;
};

inline bool Digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

class AsciiCursor {
public:
    AsciiCursor(const char* data, size_t size) : p(data), end(data + size) {}

    // The next value of the given type. Plain numbers are converted where
    // they stand; anything else is cut out as a token and given to the
    // scanners of PlyNumber.h. Relies on the sentinels: a space at end[0]
    // stops a token, a NUL at end[1] stops the skip.
    AsciiResult Read(PlyScalar t, AsciiValue* v)
    {
        while (Space(*p)) ++p;
        if (p >= end) {
            p = end;
            return ASCII_END;
        }
        v->integer = IsInteger(t);
        if (t == PLY_SCALAR_FLOAT32) {
            float f;
            const std::from_chars_result r = std::from_chars(p, end, f);
            if (r.ec == std::errc() && Space(*r.ptr)) {
                p = r.ptr;
                v->d = f;
                return ASCII_OK;
            }
        } else if (v->integer) {
            // Up to nine digits cannot overflow 32 bits.
            const char* q = p;
            const bool negative = *q == '-' && IsSigned(t);
            if (negative) ++q;
            const char* digits = q;
            uint32_t n = 0;
            while (Digit(*q) && q - digits < 9) n = n * 10 + static_cast<uint32_t>(*q++ - '0');
            if (q != digits && Space(*q)) {
                p = q;
                v->i = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
                return ASCII_OK;
            }
        }
        const char* b = p;
        while (!Space(*p)) ++p;
        return Convert(t, b, p, v) ? ASCII_OK : ASCII_BAD;
    }

private:
    static bool Convert(PlyScalar t, const char* b, const char* e, AsciiValue* v)
    {
        if (t == PLY_SCALAR_FLOAT32) {
            float f;
            if (!PLY_ScanFloat(b, e, &f)) return false;
            v->d = f;
        } else if (t == PLY_SCALAR_FLOAT64) {
            if (!PLY_ScanDouble(b, e, &v->d)) return false;
        } else if (IsSigned(t)) {
            int32_t x;
            if (!PLY_ScanSigned(b, e, &x)) return false;
            v->i = x;
        } else {
            uint32_t x;
            if (!PLY_ScanUnsigned(b, e, &x)) return false;
            v->i = x;
        }
        return true;
    }

    const char* p;
    const char* end;
};

inline AsciiResult ReadAscii(AsciiCursor& in, PlyScalar t, AsciiValue* v) { return in.Read(t, v); }

bool AsciiFailure(PLY_STATUS* status, AsciiResult r, const char* element, int index, PlyScalar t)
{
    if (r == ASCII_END) return PLY_Fail(status, kAsciiContext, "%.64s %d: data ends early", element, index);
    return PLY_Fail(status, kAsciiContext, "%.64s %d: value is not a valid %s", element, index,
                    PLY_ScalarName(t));
}

void ClearFaces(int from, int nFaces, FACE_PLY* faces)
{
    for (int i = from; i < nFaces; ++i) {
        faces[i].nVertex = 0;
        faces[i].pVertex = nullptr;
    }
}

// Fills one face from its declared count (nVertex 0 beyond 255 corners).
bool StartFace(FACE_PLY* face, uint64_t count)
{
    face->nVertex = 0;
    face->pVertex = nullptr;
    face->nx = face->ny = face->nz = 0.0f;
    if (count == 0 || count > 255) return true;
    face->pVertex = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (!face->pVertex) return false;
    face->nVertex = static_cast<uint8_t>(count);
    return true;
}

// Faces as "property list uchar int|uint": one count byte, then the indices.
bool ParseByteCountedFaces(const unsigned char* p, const unsigned char* end, int nFaces, FACE_PLY* faces,
                           bool swap, const char* element, PLY_STATUS* status)
{
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY* face = &faces[i];
        const size_t count = p < end ? *p : 0;
        if (p >= end || static_cast<size_t>(end - p - 1) < 4 * count) {
            face->nVertex = 0;
            face->pVertex = nullptr;
            ClearFaces(i + 1, nFaces, faces);
            return PLY_Fail(status, kBinaryContext, "%.64s %d: data ends early", element, i);
        }
        ++p;
        if (!StartFace(face, count)) {
            ClearFaces(i + 1, nFaces, faces);
            return PLY_Fail(status, "(ReadPly)", "%.64s %d: cannot allocate memory", element, i);
        }
        if (swap) {
            for (size_t c = 0; c < count; ++c) face->pVertex[c] = Load32(p + 4 * c, true);
        } else if (count) {
            std::memcpy(face->pVertex, p, 4 * count);
        }
        p += 4 * count;
    }
    return true;
}

} // namespace

bool PLY_LoadRest(FILE* f, PLY_BUFFER* b, PLY_STATUS* status)
{
    b->data = nullptr;
    b->size = 0;
    size_t cap = size_t(1) << 16;
    struct stat st;
    const int fd = fileno(f);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const long pos = std::ftell(f);
        if (pos >= 0 && st.st_size > pos) cap = static_cast<size_t>(st.st_size - pos) + 1;
    }
    for (;;) {
        char* grown = static_cast<char*>(std::realloc(b->data, cap + 2));
        if (!grown) {
            PLY_FreeBuffer(b);
            return PLY_Fail(status, "(ReadPly)", "cannot allocate memory for the data section");
        }
        b->data = grown;
        b->size += std::fread(b->data + b->size, 1, cap - b->size, f);
        if (b->size < cap) {
            if (std::ferror(f)) {
                const int err = errno;
                PLY_FreeBuffer(b);
                return PLY_Fail(status, "(ReadPly)", "read error: %s", std::strerror(err));
            }
            break;
        }
        cap *= 2;
    }
    b->data[b->size] = ' ';
    b->data[b->size + 1] = '\0';
    return true;
}

void PLY_FreeBuffer(PLY_BUFFER* b)
{
    std::free(b->data);
    b->data = nullptr;
    b->size = 0;
}

size_t PLY_HeaderLineEnd(const char* data, size_t size)
{
    if (size == 0) return 0;
    if (size >= 2 && data[0] == '\r' && data[1] == '\n') return 2;
    return 1;
}

bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, size_t size, int nGroups,
                     const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    if (nPoints < 0) return PLY_Fail(status, "(ReadPly)", "negative vertex count (%d)", nPoints);
    if (nFaces < 0) return PLY_Fail(status, "(ReadPly)", "negative face count (%d)", nFaces);
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    uint64_t vertexBytes = 0;
    for (int k = 0; k < nFields; ++k) vertexBytes += ascii ? 2 : PLY_ScalarSize(fields[k].type);
    uint64_t faceBytes = 0;
    for (const PLY_PROPERTY& p : layout.faceProperties)
        faceBytes += ascii ? 2 : PLY_ScalarSize(p.countType != PLY_SCALAR_NONE ? p.countType : p.type);
    // The last ASCII value needs no separator after it.
    const uint64_t room = static_cast<uint64_t>(size) + (ascii ? 1 : 0);
    const uint64_t needPoints = vertexBytes * static_cast<uint64_t>(nPoints);
    if (needPoints > room)
        return PLY_Fail(status, "(ReadPly)", "vertex count %d is more than the file can hold", nPoints);
    if (needPoints + faceBytes * static_cast<uint64_t>(nFaces) > room)
        return PLY_Fail(status, "(ReadPly)", "face count %d is more than the file can hold", nFaces);
    return true;
}

bool PLY_ParseAscii(const char* data, size_t size, int nPoints, POINT_PLY* points, int nFaces,
                    FACE_PLY* faces, int nGroups, const int* positions, const PLY_LAYOUT& layout,
                    PLY_STATUS* status)
{
    AsciiCursor in(data, size);
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    AsciiValue v;
    for (int i = 0; i < nPoints; ++i) {
        for (int k = 0; k < nFields; ++k) {
            const Field& f = fields[k];
            const AsciiResult r = ReadAscii(in, f.type, &v);
            if (r != ASCII_OK) {
                ClearFaces(0, nFaces, faces);
                return AsciiFailure(status, r, "vertex", i, f.type);
            }
            Store(&points[i], f.offset, v.integer ? FromInteger(v.i, f.colour) : static_cast<float>(v.d));
        }
    }
    const char* element = layout.faceElement.c_str();
    const size_t nProps = layout.faceProperties.size();
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY* face = &faces[i];
        face->nVertex = 0;
        face->pVertex = nullptr;
        for (size_t k = 0; k < nProps; ++k) {
            const PLY_PROPERTY& p = layout.faceProperties[k];
            AsciiResult r;
            if (p.countType == PLY_SCALAR_NONE) {
                r = ReadAscii(in, p.type, &v);
                if (r != ASCII_OK) {
                    ClearFaces(i + 1, nFaces, faces);
                    return AsciiFailure(status, r, element, i, p.type);
                }
                continue;
            }
            r = ReadAscii(in, p.countType, &v);
            if (r != ASCII_OK) {
                ClearFaces(i + 1, nFaces, faces);
                return AsciiFailure(status, r, element, i, p.countType);
            }
            uint64_t count;
            if (v.integer ? v.i < 0 : !CountFromReal(v.d, &count)) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, kAsciiContext, "%.64s %d: invalid list count", element, i);
            }
            if (v.integer) count = static_cast<uint64_t>(v.i);
            const bool corners = static_cast<int>(k) == layout.indexProperty;
            if (corners && !StartFace(face, count)) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, "(ReadPly)", "%.64s %d: cannot allocate memory", element, i);
            }
            for (uint64_t c = 0; c < count; ++c) {
                r = ReadAscii(in, p.type, &v);
                if (r != ASCII_OK) {
                    ClearFaces(i + 1, nFaces, faces);
                    return AsciiFailure(status, r, element, i, p.type);
                }
                if (corners && face->pVertex)
                    face->pVertex[c] = v.integer ? static_cast<uint32_t>(v.i) : IndexFromReal(v.d);
            }
        }
    }
    return true;
}

bool PLY_ParseBinary(const char* data, size_t size, int nPoints, POINT_PLY* points, int nFaces,
                     FACE_PLY* faces, int nGroups, const int* positions, bool swap,
                     const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    size_t stride = 0;
    bool allFloat = true;
    for (int k = 0; k < nFields; ++k) {
        stride += fields[k].size;
        allFloat = allFloat && fields[k].type == PLY_SCALAR_FLOAT32;
    }
    if (nPoints > 0 && stride > 0 && size / stride < static_cast<size_t>(nPoints)) {
        ClearFaces(0, nFaces, faces);
        return PLY_Fail(status, kBinaryContext, "vertex %zu: data ends early", size / stride);
    }
    if (allFloat && !swap) {
        // The common row: floats in the machine's order, copied as they are.
        for (int i = 0; i < nPoints; ++i) {
            char* out = reinterpret_cast<char*>(&points[i]);
            for (int k = 0; k < nFields; ++k, p += 4) std::memcpy(out + fields[k].offset, p, 4);
        }
    } else {
        for (int i = 0; i < nPoints; ++i) {
            for (int k = 0; k < nFields; ++k) {
                const Field& f = fields[k];
                Store(&points[i], f.offset, LoadValue(f, p, swap));
                p += f.size;
            }
        }
    }

    const char* element = layout.faceElement.c_str();
    const size_t nProps = layout.faceProperties.size();
    if (nProps == 1 && layout.faceProperties[0].countType == PLY_SCALAR_UINT8 &&
        (layout.faceProperties[0].type == PLY_SCALAR_INT32 || layout.faceProperties[0].type == PLY_SCALAR_UINT32))
        return ParseByteCountedFaces(p, end, nFaces, faces, swap, element, status);
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY* face = &faces[i];
        face->nVertex = 0;
        face->pVertex = nullptr;
        for (size_t k = 0; k < nProps; ++k) {
            const PLY_PROPERTY& prop = layout.faceProperties[k];
            const bool list = prop.countType != PLY_SCALAR_NONE;
            const size_t head = PLY_ScalarSize(list ? prop.countType : prop.type);
            if (static_cast<size_t>(end - p) < head) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, kBinaryContext, "%.64s %d: data ends early", element, i);
            }
            if (!list) {
                p += head;
                continue;
            }
            uint64_t count;
            bool valid = true;
            if (prop.countType == PLY_SCALAR_FLOAT32) valid = CountFromReal(LoadFloat(p, swap), &count);
            else if (prop.countType == PLY_SCALAR_FLOAT64) valid = CountFromReal(LoadDouble(p, swap), &count);
            else {
                const int64_t c = LoadInteger(prop.countType, p, swap);
                valid = c >= 0;
                count = static_cast<uint64_t>(c);
            }
            if (!valid) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, kBinaryContext, "%.64s %d: invalid list count", element, i);
            }
            p += head;
            const size_t item = PLY_ScalarSize(prop.type);
            if (static_cast<uint64_t>(end - p) / item < count) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, kBinaryContext, "%.64s %d: data ends early", element, i);
            }
            if (static_cast<int>(k) == layout.indexProperty) {
                if (!StartFace(face, count)) {
                    ClearFaces(i + 1, nFaces, faces);
                    return PLY_Fail(status, "(ReadPly)", "%.64s %d: cannot allocate memory", element, i);
                }
                if (face->pVertex) {
                    uint32_t* out = face->pVertex;
                    if (prop.type == PLY_SCALAR_UINT32 || prop.type == PLY_SCALAR_INT32) {
                        for (uint64_t c = 0; c < count; ++c) out[c] = Load32(p + 4 * c, swap);
                    } else {
                        for (uint64_t c = 0; c < count; ++c) out[c] = LoadIndex(prop.type, p + item * c, swap);
                    }
                }
            }
            p += item * count;
        }
    }
    return true;
}

int PLY_which_endian()
{
    const uint16_t probe = 0x0102;
    unsigned char bytes[2];
    std::memcpy(bytes, &probe, 2);
    return bytes[0] == 0x01 ? 0 : 1;
}

bool PLY_ReadAsciiPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                          int nGroups, const int* positions, const PLY_LAYOUT* layout, PLY_STATUS* status)
{
    PLY_LAYOUT fallback;
    if (!layout) {
        PLY_DefaultLayout(&fallback);
        layout = &fallback;
    }
    PLY_STATUS local;
    PLY_STATUS* st = status ? status : &local;
    PLY_BUFFER buffer;
    bool ok = PLY_LoadRest(stream, &buffer, st);
    if (ok) ok = PLY_ParseAscii(buffer.data, buffer.size, nPoints, points, nFaces, faces, nGroups,
                                positions, *layout, st);
    else ClearFaces(0, nFaces, faces);
    PLY_FreeBuffer(&buffer);
    if (!ok && !status) PLY_FatalError(local.context, local.detail);
    return ok;
}

bool PLY_ReadBinaryPlyData(FILE* stream, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                           int nGroups, const int* positions, char swap, const PLY_LAYOUT* layout,
                           PLY_STATUS* status)
{
    PLY_LAYOUT fallback;
    if (!layout) {
        PLY_DefaultLayout(&fallback);
        layout = &fallback;
    }
    PLY_STATUS local;
    PLY_STATUS* st = status ? status : &local;
    PLY_BUFFER buffer;
    bool ok = PLY_LoadRest(stream, &buffer, st);
    if (ok) {
        std::printf("Swapbyte : swap byte %s needed.\n", swap ? "IS" : "NOT");
        const size_t skip = PLY_HeaderLineEnd(buffer.data, buffer.size);
        ok = PLY_ParseBinary(buffer.data + skip, buffer.size - skip, nPoints, points, nFaces, faces,
                             nGroups, positions, swap != 0, *layout, st);
    } else {
        ClearFaces(0, nFaces, faces);
    }
    PLY_FreeBuffer(&buffer);
    if (!ok && !status) PLY_FatalError(local.context, local.detail);
    return ok;
}
