#include "ply/PlyData.h"

#include <sys/stat.h>

#include <memory>
#include <new>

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

// ---- the input buffer ----

size_t g_blockSize = size_t(1) << 20;

// The data section as it streams in: fread blocks into one buffer, which
// keeps the unread tail of the last block when the next one comes. Two
// sentinel bytes follow the valid bytes: ' ' stops a token, '\0' a skip.
class Input {
public:
    explicit Input(FILE* f) : file(f), cap(g_blockSize) {}

    bool Start()
    {
        buf.reset(new (std::nothrow) char[cap + 2]);
        if (!buf) return Broken("cannot allocate memory for reading");
        p = end = buf.get();
        Seal();
        return true;
    }

    // Reads the next block behind the bytes from keep on, which move to the
    // front of the buffer; p keeps pointing at the same byte. False on a read
    // error or when memory runs out.
    bool Refill(const char* keep)
    {
        const size_t kept = static_cast<size_t>(end - keep);
        const size_t offset = static_cast<size_t>(p - keep);
        if (kept == cap) {
            // One value fills the whole buffer: make room for more.
            if (!Resize(2 * cap, keep)) return false;
        } else if (kept && keep != buf.get()) {
            std::memmove(buf.get(), keep, kept);
        }
        char* base = buf.get();
        const size_t got = std::fread(base + kept, 1, cap - kept, file);
        if (got < cap - kept) {
            if (std::ferror(file)) return Broken(std::strerror(errno));
            eof = true;
        }
        p = base + offset;
        end = base + kept + got;
        Seal();
        return true;
    }

    // Makes n bytes available from p on; fewer only at the end of the input.
    bool Fill(size_t n)
    {
        while (static_cast<size_t>(end - p) < n && !eof) {
            if (n > cap && !Resize(n, p)) return false;
            if (!Refill(p)) return false;
        }
        return !failed;
    }

    // Passes over n bytes; false when fewer remain.
    bool Skip(uint64_t n)
    {
        for (;;) {
            const uint64_t have = static_cast<uint64_t>(end - p);
            if (have >= n) {
                p += n;
                return true;
            }
            n -= have;
            p = end;
            if (eof || !Refill(end)) return false;
        }
    }

    size_t Available() const { return static_cast<size_t>(end - p); }

    const char* p = nullptr;
    const char* end = nullptr;
    bool eof = false;
    bool failed = false;
    char why[96] = "";

private:
    void Seal()
    {
        char* e = buf.get() + (end - buf.get());
        e[0] = ' ';
        e[1] = '\0';
    }

    // A buffer of the given capacity holding the bytes from keep on.
    bool Resize(size_t capacity, const char* keep)
    {
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity + 2]);
        if (!bigger) return Broken("cannot allocate memory for reading");
        const size_t kept = static_cast<size_t>(end - keep);
        const size_t offset = static_cast<size_t>(p - keep);
        std::memcpy(bigger.get(), keep, kept);
        buf.swap(bigger);
        cap = capacity;
        p = buf.get() + offset;
        end = buf.get() + kept;
        Seal();
        return true;
    }

    bool Broken(const char* reason)
    {
        failed = true;
        std::snprintf(why, sizeof why, "%s", reason);
        return false;
    }

    FILE* file;
    size_t cap;
    std::unique_ptr<char[]> buf;
};

// ---- ASCII values ----

enum AsciiResult { ASCII_OK, ASCII_END, ASCII_BAD, ASCII_FAILED };

// Integer types read as %u (unsigned) or %d (signed) into 32 bits, as the C
// conversions store them; reals as %f or %lf.
struct AsciiValue {
    bool integer;
    int64_t i;
    double d;
};

inline bool Digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

bool Convert(PlyScalar t, const char* b, const char* e, AsciiValue* v)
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

// Plain numbers converted where they stand: a float that from_chars takes
// whole, or an integer of at most nine digits (which cannot overflow 32 bits).
// Returns the end of the number, or null when the token needs the scanners.
inline const char* QuickValue(PlyScalar t, const char* p, const char* end, AsciiValue* v)
{
    if (t == PLY_SCALAR_FLOAT32) {
        float f;
        const std::from_chars_result r = std::from_chars(p, end, f);
        if (r.ec != std::errc() || !Space(*r.ptr)) return nullptr;
        v->d = f;
        return r.ptr;
    }
    if (!v->integer) return nullptr;
    const char* c = p;
    const bool negative = *c == '-' && IsSigned(t);
    if (negative) ++c;
    const char* digits = c;
    uint32_t n = 0;
    while (Digit(*c) && c - digits < 9) n = n * 10 + static_cast<uint32_t>(*c++ - '0');
    if (c == digits || !Space(*c)) return nullptr;
    v->i = negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
    return c;
}

// The next value of the given type. A value that reaches the end of the
// buffer may go on in the next block: it is read again once that has come.
AsciiResult ReadAscii(Input& in, PlyScalar t, AsciiValue* v)
{
    v->integer = IsInteger(t);
    for (;;) {
        while (Space(*in.p)) ++in.p;
        if (in.p >= in.end) {
            in.p = in.end;
            if (in.eof) return ASCII_END;
            if (!in.Refill(in.end)) return ASCII_FAILED;
            continue;
        }
        const char* q = QuickValue(t, in.p, in.end, v);
        const bool quick = q != nullptr;
        if (!quick) {
            q = in.p;
            while (!Space(*q)) ++q;
        }
        if (q == in.end && !in.eof) {
            if (!in.Refill(in.p)) return ASCII_FAILED;
            continue;
        }
        const char* b = in.p;
        in.p = q;
        if (quick) return ASCII_OK;
        return Convert(t, b, q, v) ? ASCII_OK : ASCII_BAD;
    }
}

bool AsciiFailure(PLY_STATUS* status, AsciiResult r, const Input& in, const char* element, int index, PlyScalar t)
{
    if (r == ASCII_FAILED) return PLY_Fail(status, kAsciiContext, "%.64s %d: %s", element, index, in.why);
    if (r == ASCII_END) return PLY_Fail(status, kAsciiContext, "%.64s %d: data ends early", element, index);
    return PLY_Fail(status, kAsciiContext, "%.64s %d: value is not a valid %s", element, index, PLY_ScalarName(t));
}

// ---- faces ----

void ClearFaces(int from, int nFaces, FACE_PLY* faces)
{
    for (int i = from; i < nFaces; ++i) {
        faces[i].nVertex = 0;
        faces[i].pVertex = nullptr;
    }
}

// Gives a face its index block for the declared count; a face of more than
// 255 corners gets none (nVertex 0), so that it is dropped later.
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

bool ParseAscii(Input& in, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, int nGroups,
                const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    AsciiValue v;
    for (int i = 0; i < nPoints; ++i) {
        for (int k = 0; k < nFields; ++k) {
            const Field& f = fields[k];
            const AsciiResult r = ReadAscii(in, f.type, &v);
            if (r != ASCII_OK) {
                ClearFaces(0, nFaces, faces);
                return AsciiFailure(status, r, in, "vertex", i, f.type);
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
            const bool list = p.countType != PLY_SCALAR_NONE;
            AsciiResult r = ReadAscii(in, list ? p.countType : p.type, &v);
            if (r != ASCII_OK) {
                ClearFaces(i + 1, nFaces, faces);
                return AsciiFailure(status, r, in, element, i, list ? p.countType : p.type);
            }
            if (!list) continue;
            uint64_t count = 0;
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
                    return AsciiFailure(status, r, in, element, i, p.type);
                }
                if (corners && face->pVertex)
                    face->pVertex[c] = v.integer ? static_cast<uint32_t>(v.i) : IndexFromReal(v.d);
            }
        }
    }
    return true;
}

bool BinaryFailure(PLY_STATUS* status, const Input& in, const char* element, int index)
{
    if (in.failed) return PLY_Fail(status, kBinaryContext, "%.64s %d: %s", element, index, in.why);
    return PLY_Fail(status, kBinaryContext, "%.64s %d: data ends early", element, index);
}

// Faces as "property list uchar int|uint": one count byte, then the indices.
bool ParseByteCountedFaces(Input& in, int nFaces, FACE_PLY* faces, bool swap, const char* element,
                           PLY_STATUS* status)
{
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY* face = &faces[i];
        face->nVertex = 0;
        face->pVertex = nullptr;
        if (in.Available() < 1021 && !in.Fill(1021) && in.failed) {
            ClearFaces(i + 1, nFaces, faces);
            return BinaryFailure(status, in, element, i);
        }
        const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
        const size_t count = in.Available() ? *p : 0;
        if (!in.Available() || in.Available() - 1 < 4 * count) {
            ClearFaces(i + 1, nFaces, faces);
            return BinaryFailure(status, in, element, i);
        }
        ++p;
        if (!StartFace(face, count)) {
            ClearFaces(i + 1, nFaces, faces);
            return PLY_Fail(status, "(ReadPly)", "%.64s %d: cannot allocate memory", element, i);
        }
        if (swap) {
            for (size_t c = 0; c < count; ++c) face->pVertex[c] = Load32(p + 4 * c, true);
        } else if (count == 3) {
            // Copies of a size known here are a few moves; the general copy
            // starts a string instruction for every face.
            std::memcpy(face->pVertex, p, 12);
        } else if (count == 4) {
            std::memcpy(face->pVertex, p, 16);
        } else if (count) {
            std::memcpy(face->pVertex, p, 4 * count);
        }
        in.p += 1 + 4 * count;
    }
    return true;
}

bool ParseBinary(Input& in, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, int nGroups,
                 const int* positions, bool swap, const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    size_t stride = 0;
    bool allFloat = true;
    for (int k = 0; k < nFields; ++k) {
        stride += fields[k].size;
        allFloat = allFloat && fields[k].type == PLY_SCALAR_FLOAT32;
    }
    for (int i = 0; i < nPoints;) {
        if (in.Available() < stride && (!in.Fill(stride) || in.Available() < stride)) {
            ClearFaces(0, nFaces, faces);
            return BinaryFailure(status, in, "vertex", i);
        }
        // Every whole row in the buffer, then the next block.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
        size_t rows = stride ? in.Available() / stride : static_cast<size_t>(nPoints - i);
        if (rows > static_cast<size_t>(nPoints - i)) rows = static_cast<size_t>(nPoints - i);
        const int last = i + static_cast<int>(rows);
        if (allFloat && !swap) {
            // The common row: floats in the machine's order, copied as they are.
            for (; i < last; ++i) {
                char* out = reinterpret_cast<char*>(&points[i]);
                for (int k = 0; k < nFields; ++k, p += 4) std::memcpy(out + fields[k].offset, p, 4);
            }
        } else {
            for (; i < last; ++i) {
                for (int k = 0; k < nFields; ++k) {
                    const Field& f = fields[k];
                    Store(&points[i], f.offset, LoadValue(f, p, swap));
                    p += f.size;
                }
            }
        }
        in.p = reinterpret_cast<const char*>(p);
    }

    const char* element = layout.faceElement.c_str();
    const size_t nProps = layout.faceProperties.size();
    if (nProps == 1 && layout.faceProperties[0].countType == PLY_SCALAR_UINT8 &&
        (layout.faceProperties[0].type == PLY_SCALAR_INT32 || layout.faceProperties[0].type == PLY_SCALAR_UINT32))
        return ParseByteCountedFaces(in, nFaces, faces, swap, element, status);
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY* face = &faces[i];
        face->nVertex = 0;
        face->pVertex = nullptr;
        for (size_t k = 0; k < nProps; ++k) {
            const PLY_PROPERTY& prop = layout.faceProperties[k];
            const bool list = prop.countType != PLY_SCALAR_NONE;
            const size_t head = PLY_ScalarSize(list ? prop.countType : prop.type);
            if (!in.Fill(head) || in.Available() < head) {
                ClearFaces(i + 1, nFaces, faces);
                return BinaryFailure(status, in, element, i);
            }
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
            in.p += head;
            if (!list) continue;
            uint64_t count = 0;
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
            const size_t item = PLY_ScalarSize(prop.type);
            const bool corners = static_cast<int>(k) == layout.indexProperty;
            if (!corners || count > 255) {
                if (!in.Skip(item * count)) {
                    ClearFaces(i + 1, nFaces, faces);
                    return BinaryFailure(status, in, element, i);
                }
                if (corners) StartFace(face, count);
                continue;
            }
            const size_t bytes = item * count;
            if (!in.Fill(bytes) || in.Available() < bytes) {
                ClearFaces(i + 1, nFaces, faces);
                return BinaryFailure(status, in, element, i);
            }
            if (!StartFace(face, count)) {
                ClearFaces(i + 1, nFaces, faces);
                return PLY_Fail(status, "(ReadPly)", "%.64s %d: cannot allocate memory", element, i);
            }
            p = reinterpret_cast<const unsigned char*>(in.p);
            for (uint64_t c = 0; c < count; ++c) face->pVertex[c] = LoadIndex(prop.type, p + item * c, swap);
            in.p += bytes;
        }
    }
    return true;
}

} // namespace

void PLY_SetBlockSize(size_t bytes) { g_blockSize = bytes < 16 ? 16 : bytes; }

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

bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, long long remaining, int nGroups,
                     const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status)
{
    if (nPoints < 0) return PLY_Fail(status, "(ReadPly)", "negative vertex count (%d)", nPoints);
    if (nFaces < 0) return PLY_Fail(status, "(ReadPly)", "negative face count (%d)", nFaces);
    if (remaining < 0) return true;
    Field fields[15];
    const int nFields = VertexFields(nGroups, positions, layout, fields);
    uint64_t vertexBytes = 0;
    for (int k = 0; k < nFields; ++k) vertexBytes += ascii ? 2 : fields[k].size;
    uint64_t faceBytes = 0;
    for (const PLY_PROPERTY& p : layout.faceProperties)
        faceBytes += ascii ? 2 : PLY_ScalarSize(p.countType != PLY_SCALAR_NONE ? p.countType : p.type);
    // The last ASCII value needs no separator after it; a binary section
    // starts after at least one byte of line end.
    const uint64_t room = static_cast<uint64_t>(remaining) + (ascii ? 1 : 0) - (ascii || remaining == 0 ? 0 : 1);
    const uint64_t needPoints = vertexBytes * static_cast<uint64_t>(nPoints);
    if (needPoints > room)
        return PLY_Fail(status, "(ReadPly)", "vertex count %d is more than the file can hold", nPoints);
    if (needPoints + faceBytes * static_cast<uint64_t>(nFaces) > room)
        return PLY_Fail(status, "(ReadPly)", "face count %d is more than the file can hold", nFaces);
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
    Input in(stream);
    bool ok;
    if (!in.Start()) {
        ClearFaces(0, nFaces, faces);
        ok = PLY_Fail(st, "(ReadPly)", "%s", in.why);
    } else {
        ok = ParseAscii(in, nPoints, points, nFaces, faces, nGroups, positions, *layout, st);
    }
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
    std::printf("Swapbyte : swap byte %s needed.\n", swap ? "IS" : "NOT");
    Input in(stream);
    bool ok;
    if (!in.Start() || !in.Fill(2)) {
        ClearFaces(0, nFaces, faces);
        ok = PLY_Fail(st, "(ReadPly)", "%s", in.why);
    } else {
        // The line end of "end_header": "\r\n", or else one byte.
        if (in.Available() >= 2 && in.p[0] == '\r' && in.p[1] == '\n') in.p += 2;
        else if (in.Available() >= 1) in.p += 1;
        ok = ParseBinary(in, nPoints, points, nFaces, faces, nGroups, positions, swap != 0, *layout, st);
    }
    if (!ok && !status) PLY_FatalError(local.context, local.detail);
    return ok;
}
