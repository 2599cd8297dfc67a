/*
 * Turns the data section of a PLY stream into point, face and index arrays by following the
 * declared layout. PLY_ReadDataSection readies the input and passes the header's line end;
 * PLY_WalkElements then makes a plan of sections, and a Walker runs them in order over one shared
 * input cursor. Rows of varying length, ASCII or binary, go value by value through Row, while
 * fixed binary rows and plain index lists have block paths of their own. A failure stops the walk
 * with its message in the status, and the owned memory is then released.
 */
#include "ply/PlyWalker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ply/PlyAscii.h"
#include "ply/PlyBinary.h"
#include "ply/PlyInternal.h"

namespace {

const char kAsciiContext[] = "(PLY_ReadAsciiPlyData)";
const char kBinaryContext[] = "(PLY_ReadBinaryPlyData)";

// One declared property as the walker reads it.
struct Value {
    // For a list, the type of its entries.
    PlyScalar type;
    PlyScalar countType;  // PLY_SCALAR_NONE: a scalar
    int8_t offset;        // POINT_PLY field, or PLY_DROPPED
    uint8_t size;         // binary bytes of the scalar, or of the count
    // Acts on integer types only: a real channel is stored as it is, not divided by 255.
    bool colour;
    bool finite;          // a coordinate or a normal
    std::string name;
};

enum Kind { POINTS, FACES, SKIP };

struct Section {
    Kind kind;
    // Used by Skip alone; the point and face readers go by the counts in PLY_WALK.
    int64_t count;
    // Borrowed from a literal or from the layout's strings, so a plan must not outlive its layout.
    const char* name;
    std::vector<Value> values;
    int corners = -1;  // faces: the index list
};

// Relies on the order of fields in POINT_PLY: whatever lies from red to blue is taken as a colour
// channel.
bool IsColour(int offset)
{
    return offset >= static_cast<int>(offsetof(POINT_PLY, red)) && offset <= static_cast<int>(offsetof(POINT_PLY, blue));
}

// Takes in every field from x to nz, so a field added between them would have to be finite too.
bool MustBeFinite(int offset)
{
    return offset >= static_cast<int>(offsetof(POINT_PLY, x)) && offset <= static_cast<int>(offsetof(POINT_PLY, nz));
}

// For a list, size is that of the count alone and the offset is dropped, since no list lands in a
// point. The colour and finite flags follow from the offset, so a dropped value has neither.
Value MakeValue(const PLY_PROPERTY& p, const char* fallbackName)
{
    const bool list = p.countType != PLY_SCALAR_NONE;
    Value v;
    v.type = p.type;
    v.countType = p.countType;
    v.offset = list ? PLY_DROPPED : p.offset;
    v.size = static_cast<uint8_t>(PLY_ScalarSize(list ? p.countType : p.type));
    v.colour = v.offset != PLY_DROPPED && IsColour(v.offset);
    v.finite = v.offset != PLY_DROPPED && MustBeFinite(v.offset);
    v.name = p.name.empty() ? fallbackName : p.name;
    return v;
}

// Keeps the declared order and drops nothing from the list, because Row compares a value's place
// here with the section's corners.
std::vector<Value> FaceValues(const PLY_LAYOUT& layout)
{
    std::vector<Value> values;
    for (size_t k = 0; k < layout.faceProperties.size(); ++k) {
        const bool corners = static_cast<int>(k) == layout.indexProperty;
        PLY_PROPERTY p = layout.faceProperties[k];
        p.offset = PLY_DROPPED;
        values.push_back(MakeValue(p, corners ? "vertex_indices" : "property"));
    }
    return values;
}

// The values of one point in file order when only the group positions are
// known: for each group ordinal, the slot holding that position (slots
// tested in order), nothing when none does.
std::vector<Value> TraditionalPointValues(const PLY_WALK& walk, const PLY_LAYOUT& layout)
{
    std::vector<Value> values;
    // Goes by place in the row, not by slot: with positions 0, 2, 1 for the first three slots, the
    // values come from slot 0, then slot 2, then slot 1.
    for (int j = 0; j < walk.nGroups; ++j) {
        for (int slot = 0; slot < 5; ++slot) {
            if (walk.positions[slot] != j) continue;
            const PLY_GROUP& g = kPlyGroups[slot];
            for (int k = 0; k < g.members; ++k) {
                PLY_PROPERTY p{layout.vertexTypes[slot][k], PLY_SCALAR_NONE};
                p.offset = static_cast<int8_t>(g.offsets[k]);
                values.push_back(MakeValue(p, g.names[k]));
            }
            break;
        }
    }
    return values;
}

// Elements that are not kept get a section as well: the data has no table of offsets, so a later
// element is found only by reading past those before it.
std::vector<Section> Plan(const PLY_WALK& walk, const PLY_LAYOUT& layout)
{
    std::vector<Section> plan;
    if (layout.elements.empty()) {
        plan.push_back(Section{POINTS, walk.nPoints, "vertex", TraditionalPointValues(walk, layout)});
        plan.push_back(Section{FACES, walk.nFaces, layout.faceElement.c_str(), FaceValues(layout), layout.indexProperty});
        return plan;
    }
    for (size_t e = 0; e < layout.elements.size(); ++e) {
        const PLY_ELEMENT& el = layout.elements[e];
        if (static_cast<int>(e) == layout.vertexElement) {
            Section s{POINTS, walk.nPoints, "vertex", {}};
            for (const PLY_PROPERTY& p : el.properties) s.values.push_back(MakeValue(p, "property"));
            plan.push_back(s);
        } else if (static_cast<int>(e) == layout.faceElementIndex) {
            plan.push_back(Section{FACES, walk.nFaces, el.name.c_str(), FaceValues(layout), layout.indexProperty});
        } else {
            Section s{SKIP, el.count, el.name.c_str(), {}};
            for (const PLY_PROPERTY& p : el.properties) {
                PLY_PROPERTY q = p;
                q.offset = PLY_DROPPED;
                s.values.push_back(MakeValue(q, "property"));
            }
            plan.push_back(s);
        }
    }
    return plan;
}

inline void Store(POINT_PLY* p, int offset, float v)
{
    // Copies bytes, as the field is known only by its offset; the offset must be that of a float
    // in POINT_PLY.
    std::memcpy(reinterpret_cast<char*>(p) + offset, &v, sizeof v);
}

inline float Field(const POINT_PLY* p, int offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(p) + offset, sizeof v);
    return v;
}

inline float FromInteger(int64_t v, bool colour)
{
    // The low 8 bits count, also for negative values: 255 gives 1, 256 gives 0, and -1 gives 0xFF
    // and so 1.
    if (colour) return static_cast<float>(static_cast<uint64_t>(v) & 0xFFu) / 255;
    return static_cast<float>(v);
}

// Corner index from a real value: anything that is not an index a point array
// could have becomes one that no point array has.
uint32_t IndexFromReal(double v)
{
    // The range test is written negated so that NaN, which fails every comparison, is refused, and
    // it comes before the cast, which is undefined outside the range. 2.0 gives 2; 2.5, -1 and NaN
    // give UINT32_MAX.
    if (!(v >= 0.0 && v < 4294967296.0) || v != std::floor(v)) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// List count from a real value; false when it is no count at all.
bool CountFromReal(double v, uint64_t* count)
{
    // Refuses NaN by the same negated test. On false, count is left as it was. The upper limit
    // keeps count times an entry size far from overflowing 64 bits.
    if (!(v >= 0.0 && v <= 4294967295.0) || v != std::floor(v)) return false;
    *count = static_cast<uint64_t>(v);
    return true;
}

// Reads sections from one cursor, in.p, into the shared arrays. The reading methods return false
// only once the status is written, and their callers pass that up unchanged; RoomForPoints and
// RoomForFaces leave the message to the caller. It holds a reference to the input and to the walk,
// so both must outlive it.
class Walker {
public:
    Walker(PlyInput& input, const PLY_WALK& w, PLY_ARRAYS* arrays, PLY_STATUS* st)
        : in(input), walk(w), out(arrays), status(st), context(w.ascii ? kAsciiContext : kBinaryContext)
    {
    }

    bool Run(const std::vector<Section>& plan)
    {
        // The first failure ends the walk, as the cursor then no longer stands at a known place
        // for the next section.
        for (const Section& s : plan) {
            bool ok;
            switch (s.kind) {
            case POINTS: ok = walk.ascii ? AsciiPoints(s) : BinaryPoints(s); break;
            case FACES: ok = Faces(s); break;
            default: ok = Skip(s); break;
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    // ---- failures ----

    bool Ended(const char* element, int64_t index)
    {
        // A read error goes before a plain end of data, so that its own reason is reported.
        if (in.failed) return PLY_Fail(status, context, "%.64s %lld: %s", element, static_cast<long long>(index), in.why);
        return PLY_Fail(status, context, "%.64s %lld: data ends early", element, static_cast<long long>(index));
    }

    bool AsciiFailure(PlyAsciiResult r, const char* element, int64_t index, const Value& v, PlyScalar t)
    {
        // To be called straight after the failed read, while value still holds its token. The type
        // t is passed apart from v because for a list count it is the count's type, not that of
        // the entries.
        const long long i = static_cast<long long>(index);
        if (r == PLY_ASCII_RANGE)
            return PLY_Fail(status, context, "%.64s %lld: %.64s value %.*s is outside the %s range", element, i, v.name.c_str(),
                            value.tokenLength, value.token, PLY_ScalarName(t));
        if (r == PLY_ASCII_BAD)
            return PLY_Fail(status, context, "%.64s %lld: value is not a valid %s", element, i, PLY_ScalarName(t));
        if (r == PLY_ASCII_LONG) {
            // Without the header's count, from the line end of "end_header", where the data begins.
            const bool fromStart = in.FromFileStart();
            return PLY_Fail(status, context, "%.64s %lld: a token of more than %d bytes at line %lld%s, byte %lld, "
                            "longer than any %s", element, i, kPlyLongestToken, in.LineAt(in.p) - (fromStart ? 0 : 1),
                            fromStart ? "" : " after the header", in.OffsetAt(in.p) - (fromStart ? 0 : 1),
                            PLY_ScalarName(t));
        }
        return Ended(element, index);
    }

    bool NoMemory(const char* element, int64_t index)
    {
        return PLY_Fail(status, "(ReadPly)", "%.64s %lld: cannot allocate memory", element, static_cast<long long>(index));
    }

    // The first coordinate or normal of rows [from, to) that is not finite.
    bool CheckFinite(const std::vector<Value>& values, int from, int to)
    {
        // Looks at the stored float, not at the value read: a double of 1e300 is finite in the
        // file but infinite once converted, and fails here. Dropped values are not looked at.
        for (int i = from; i < to; ++i)
            for (const Value& v : values)
                if (v.finite && !std::isfinite(Field(&out->points[i], v.offset)))
                    return PLY_Fail(status, context, "vertex %d: %.64s is not a finite float", i, v.name.c_str());
        return true;
    }

    // ---- one value ----

    // The next value as a count (lists) or as a scalar; binary values come
    // from the buffer, which must hold v.size bytes.
    bool Count(const Value& v, const char* element, int64_t index, uint64_t* count)
    {
        const PlyScalar t = v.countType;
        bool valid;
        if (walk.ascii) {
            const PlyAsciiResult r = PLY_ReadAsciiValue(in, t, &value);
            if (r != PLY_ASCII_OK) return AsciiFailure(r, element, index, v, t);
            valid = value.integer ? value.i >= 0 : CountFromReal(value.d, count);
            // For a real value CountFromReal has already written the count; only an integer still
            // has to be stored.
            if (value.integer && valid) *count = static_cast<uint64_t>(value.i);
        } else {
            // A Fill that succeeds is not taken as proof that enough bytes arrived, so the amount
            // is tested again before they are read.
            if (!in.Fill(v.size) || in.Available() < v.size) return Ended(element, index);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
            in.p += v.size;
            if (t == PLY_SCALAR_FLOAT32) valid = CountFromReal(PLY_LoadFloat(p, walk.swap), count);
            else if (t == PLY_SCALAR_FLOAT64) valid = CountFromReal(PLY_LoadDouble(p, walk.swap), count);
            else {
                const int64_t c = PLY_LoadInteger(t, p, walk.swap);
                // The sign is tested on the 64-bit value, before the cast below would turn -1 into
                // a huge count.
                valid = c >= 0;
                *count = static_cast<uint64_t>(c);
            }
        }
        if (!valid)
            return PLY_Fail(status, context, "%.64s %lld: invalid list count", element, static_cast<long long>(index));
        return true;
    }

    // One scalar of type t: its value as the records' float (as a colour
    // channel when colour), or as an index when index is not null.
    bool Scalar(PlyScalar t, bool colour, const Value& v, const char* element, int64_t index, float* f, uint32_t* idx)
    {
        // Writes just one of the two results: idx when it is given, otherwise f.
        if (walk.ascii) {
            const PlyAsciiResult r = PLY_ReadAsciiValue(in, t, &value);
            if (r != PLY_ASCII_OK) return AsciiFailure(r, element, index, v, t);
            // An integer index keeps its low 32 bits, so -1 becomes 4294967295, the same value
            // IndexFromReal gives for a number that is no index.
            if (idx) *idx = value.integer ? static_cast<uint32_t>(value.i) : IndexFromReal(value.d);
            else *f = value.integer ? FromInteger(value.i, colour) : static_cast<float>(value.d);
            return true;
        }
        const size_t size = PLY_ScalarSize(t);
        if (!in.Fill(size) || in.Available() < size) return Ended(element, index);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
        in.p += size;
        if (t == PLY_SCALAR_FLOAT32 || t == PLY_SCALAR_FLOAT64) {
            // A float widened to double and cut back is unchanged, so one path serves both real
            // types.
            const double d = t == PLY_SCALAR_FLOAT32 ? PLY_LoadFloat(p, walk.swap) : PLY_LoadDouble(p, walk.swap);
            if (idx) *idx = IndexFromReal(d);
            else *f = static_cast<float>(d);
        } else {
            const int64_t i = PLY_LoadInteger(t, p, walk.swap);
            if (idx) *idx = static_cast<uint32_t>(i);
            else *f = FromInteger(i, colour);
        }
        return true;
    }

    // Passes over count values of type t.
    bool SkipValues(uint64_t count, const Value& v, const char* element, int64_t index)
    {
        // A binary list is passed in one jump: 3 entries of 4 bytes are 12 bytes. ASCII tokens
        // have no fixed length, so each one is read, and a malformed one fails even though its
        // value is not wanted.
        if (!walk.ascii) return in.Skip(count * PLY_ScalarSize(v.type)) || Ended(element, index);
        for (uint64_t c = 0; c < count; ++c) {
            const PlyAsciiResult r = PLY_ReadAsciiValue(in, v.type, &value);
            if (r != PLY_ASCII_OK) return AsciiFailure(r, element, index, v, v.type);
        }
        return true;
    }

    // One whole row of any element, value by value; points land in point
    // when it is not null, the corner list of a face in face.
    bool Row(const Section& s, int64_t index, POINT_PLY* point, FACE_PLY* face)
    {
        float f;
        for (size_t k = 0; k < s.values.size(); ++k) {
            const Value& v = s.values[k];
            if (v.countType == PLY_SCALAR_NONE) {
                if (!Scalar(v.type, v.colour, v, s.name, index, &f, nullptr)) return false;
                // Without a point the value has still been read, as that is what moves the cursor
                // on.
                if (point && v.offset != PLY_DROPPED) Store(point, v.offset, f);
                continue;
            }
            uint64_t count = 0;
            if (!Count(v, s.name, index, &count)) return false;
            // nVertex is one byte: 256 corners would be stored as 0 and 300 as 44, so longer lists
            // are read past. The face then keeps the empty list that Faces gave it.
            if (!face || static_cast<int>(k) != s.corners || count == 0 || count > 255) {
                if (!SkipValues(count, v, s.name, index)) return false;
                continue;
            }
            // Room comes first; the address is then taken from the pool as it stands after that
            // call.
            if (!PLY_PoolRoom(out, count)) return NoMemory(s.name, index);
            uint32_t* corners = out->pool + out->poolUsed;
            for (uint64_t c = 0; c < count; ++c)
                if (!Scalar(v.type, false, v, s.name, index, &f, &corners[c])) return false;
            face->pVertex = corners;
            face->nVertex = static_cast<uint8_t>(count);
            // Moves on only when all entries are in, so a list that breaks off claims no pool
            // space.
            out->poolUsed += count;
        }
        return true;
    }

    bool RoomForPoints(size_t n)
    {
        // n is the total needed, not the number to add. Arrays that may not grow fail here once
        // they are full.
        if (n <= out->pointCap) return true;
        return walk.growable && PLY_GrowPoints(out, n, static_cast<size_t>(walk.nPoints));
    }

    bool RoomForFaces(size_t n)
    {
        if (n <= out->faceCap) return true;
        return walk.growable && PLY_GrowFaces(out, n, static_cast<size_t>(walk.nFaces));
    }

    // ---- sections ----

    bool AsciiPoints(const Section& s)
    {
        for (int i = 0; i < walk.nPoints; ++i) {
            if (!RoomForPoints(static_cast<size_t>(i) + 1)) return NoMemory("vertex", i);
            // Each point is checked before the next row is read, so a bad coordinate is reported
            // ahead of any failure further on.
            if (!Row(s, i, &out->points[i], nullptr) || !CheckFinite(s.values, i, i + 1)) return false;
        }
        return true;
    }

    bool BinaryPoints(const Section& s)
    {
        // The sum is the row's length only while no value is a list. Three floats and three
        // one-byte channels give 3 * 4 + 3 * 1 = 15; 100 buffered bytes then hold 6 rows, and the
        // 10 left over wait for the next Fill.
        size_t stride = 0;
        bool fixed = true, allFloat = true;
        for (const Value& v : s.values) {
            stride += v.size;
            fixed = fixed && v.countType == PLY_SCALAR_NONE;
            allFloat = allFloat && v.type == PLY_SCALAR_FLOAT32;
        }
        // Lists make the row length vary, and a vertex without properties has stride 0, by which
        // the block path below would divide. Both go row by row.
        if (!fixed || stride == 0) {
            for (int i = 0; i < walk.nPoints; ++i) {
                if (!RoomForPoints(static_cast<size_t>(i) + 1)) return NoMemory("vertex", i);
                if (!Row(s, i, &out->points[i], nullptr) || !CheckFinite(s.values, i, i + 1)) return false;
            }
            return true;
        }
        const bool swap = walk.swap;
        for (int i = 0; i < walk.nPoints;) {
            if (in.Available() < stride && (!in.Fill(stride) || in.Available() < stride)) return Ended("vertex", i);
            // Every whole row in the buffer, then the next block.
            size_t rows = in.Available() / stride;
            // What follows the last vertex belongs to the next element, so the block must not run
            // into it.
            if (rows > static_cast<size_t>(walk.nPoints - i)) rows = static_cast<size_t>(walk.nPoints - i);
            if (!RoomForPoints(static_cast<size_t>(i) + rows)) return NoMemory("vertex", i);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
            const int first = i, last = i + static_cast<int>(rows);
            // Fetched anew for each block, after room is made, since a grown array may lie
            // elsewhere.
            POINT_PLY* points = out->points;
            if (allFloat && !swap) {
                // The common row: floats in the machine's order, copied as they are.
                for (; i < last; ++i) {
                    char* o = reinterpret_cast<char*>(&points[i]);
                    for (const Value& v : s.values) {
                        if (v.offset != PLY_DROPPED) std::memcpy(o + v.offset, p, 4);
                        p += 4;
                    }
                }
            } else {
                for (; i < last; ++i) {
                    for (const Value& v : s.values) {
                        if (v.offset != PLY_DROPPED) {
                            float f;
                            if (v.type == PLY_SCALAR_FLOAT32) f = PLY_LoadFloat(p, swap);
                            else if (v.type == PLY_SCALAR_FLOAT64) f = static_cast<float>(PLY_LoadDouble(p, swap));
                            else f = FromInteger(PLY_LoadInteger(v.type, p, swap), v.colour);
                            Store(&points[i], v.offset, f);
                        }
                        // Applies to dropped values too; without it the rest of the row would be
                        // read from the wrong place.
                        p += v.size;
                    }
                }
            }
            // The cursor stood at the start of the block until now; p has passed exactly rows *
            // stride bytes.
            in.p = reinterpret_cast<const char*>(p);
            if (!CheckFinite(s.values, first, last)) return false;
        }
        return true;
    }

    // Faces as "property list uchar int|uint": one count byte, then the indices.
    bool ByteCountedFaces(const Section& s)
    {
        const bool swap = walk.swap;
        for (int i = 0; i < walk.nFaces; ++i) {
            if (!RoomForFaces(static_cast<size_t>(i) + 1)) return NoMemory(s.name, i);
            FACE_PLY* face = &out->faces[i];
            // 1021 is the longest row there can be: one count byte and 255 indices of 4 bytes.
            // Near the end of the data fewer bytes are normal, so a short Fill is an error only if
            // the input itself failed.
            if (in.Available() < 1021 && !in.Fill(1021) && in.failed) return Ended(s.name, i);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
            const size_t count = in.Available() ? *p : 0;
            // The empty buffer is tested first, so that 1 is never taken from zero. A triangle
            // needs 12 bytes after its count byte, 13 in all.
            if (!in.Available() || in.Available() - 1 < 4 * count) return Ended(s.name, i);
            ++p;
            if (!PLY_PoolRoom(out, count)) return NoMemory(s.name, i);
            uint32_t* corners = out->pool + out->poolUsed;
            face->pVertex = corners;
            face->nVertex = static_cast<uint8_t>(count);
            out->poolUsed += count;
            // int and uint entries can share these copies: the 32 bits of -1 are those of
            // 4294967295, which is what Scalar would give.
            if (swap) {
                for (size_t c = 0; c < count; ++c) corners[c] = PLY_Load32(p + 4 * c, true);
            } else if (count == 3) {
                // Copies of a size known here are a few moves; the general copy
                // starts a string instruction for every face.
                std::memcpy(corners, p, 12);
            } else if (count == 4) {
                std::memcpy(corners, p, 16);
            } else if (count) {
                std::memcpy(corners, p, 4 * count);
            }
            in.p += 1 + 4 * count;
        }
        return true;
    }

    bool Faces(const Section& s)
    {
        // A section of known size bounds its corners: the pool is had once,
        // and what it holds beyond them is given back at the end. An empty
        // list still points into the pool, so that every face's list starts
        // where the previous one ended.
        const long long left = in.Left();
        // A negative left gives no bound; the pool then gets its room list by list through
        // PLY_PoolRoom.
        if (!out->pool && left >= 0 && s.corners >= 0) {
            // An ASCII index takes at least a digit and a separator, and the 1 added below stands
            // for the separator that may be absent at the end: "0 1 2" has 5 bytes, and (5 + 1) /
            // 2 = 3 entries.
            const size_t item = walk.ascii ? 2 : PLY_ScalarSize(s.values[static_cast<size_t>(s.corners)].type);
            uint64_t bound = (static_cast<uint64_t>(left) + 1) / item;
            // Longer lists are never stored, so 255 entries for each face are enough however large
            // the file is.
            if (bound > 255 * static_cast<uint64_t>(walk.nFaces)) bound = 255 * static_cast<uint64_t>(walk.nFaces);
            // An entry takes 4 bytes, so this limit keeps the pool's size in bytes within size_t.
            if (bound > SIZE_MAX / 8 || !PLY_ReservePool(out, static_cast<size_t>(bound))) return NoMemory(s.name, 0);
        }
        // Ensures a pool even when no list will be stored, as the faces' pointers are worked out
        // from it.
        if (!PLY_PoolRoom(out, 1)) return NoMemory(s.name, 0);
        // The list must be the row's only property, because the fast path expects the next count
        // byte right after the last index.
        if (!walk.ascii && s.values.size() == 1 && s.corners == 0 && s.values[0].countType == PLY_SCALAR_UINT8 &&
            (s.values[0].type == PLY_SCALAR_INT32 || s.values[0].type == PLY_SCALAR_UINT32))
            return ByteCountedFaces(s);
        for (int i = 0; i < walk.nFaces; ++i) {
            if (!RoomForFaces(static_cast<size_t>(i) + 1)) return NoMemory(s.name, i);
            FACE_PLY* face = &out->faces[i];
            // Row writes to the face only for a list it keeps, so the empty list has to be set
            // beforehand.
            face->nVertex = 0;
            face->pVertex = out->pool + out->poolUsed;
            if (!Row(s, i, nullptr, face)) return false;
        }
        return true;
    }

    bool Skip(const Section& s)
    {
        // Rows without properties take no data, whatever their count, so there is nothing to loop
        // over.
        if (s.values.empty()) return true;
        uint64_t stride = 0;
        bool fixed = true;
        for (const Value& v : s.values) {
            stride += v.size;
            fixed = fixed && v.countType == PLY_SCALAR_NONE;
        }
        if (!walk.ascii && fixed && stride) {
            // Whole rows at a time, as many as the buffer holds.
            for (int64_t i = 0; i < s.count;) {
                if (in.Available() < stride && (!in.Fill(stride) || in.Available() < stride)) return Ended(s.name, i);
                uint64_t rows = in.Available() / stride;
                if (rows > static_cast<uint64_t>(s.count - i)) rows = static_cast<uint64_t>(s.count - i);
                in.p += rows * stride;
                i += static_cast<int64_t>(rows);
            }
            return true;
        }
        // Here the length of a row is known only by reading it: ASCII text, or binary rows with
        // lists.
        for (int64_t i = 0; i < s.count; ++i)
            if (!Row(s, i, nullptr, nullptr)) return false;
        return true;
    }

    PlyInput& in;
    const PLY_WALK& walk;
    // Belongs to the caller; after a failure PLY_WalkElements releases what it holds.
    PLY_ARRAYS* out;
    PLY_STATUS* status;
    const char* context;
    // Filled by each ASCII read, and kept as a member so that AsciiFailure can quote the token.
    PLY_ASCII_VALUE value{};
};

// Messages of an ASCII data section name the file's lines: those of the
// header are counted again where the stream can go back to its start (a
// pipe's cannot: its lines are then counted from the data's first).
void CountHeaderLines(FILE* stream, PlyInput* in)
{
    // Negative where the stream has no position, as on a pipe; no seek is then tried.
    const long at = std::ftell(stream);
    long long lines = 0;
    bool known = at >= 0 && std::fseek(stream, 0, SEEK_SET) == 0;
    if (known) {
        char block[4096];
        for (long left = at; left > 0 && known;) {
            // Reads up to the data and no further: a header of 10000 bytes comes in blocks of
            // 4096, 4096 and 1808.
            const size_t want = left < long(sizeof block) ? size_t(left) : sizeof block;
            const size_t got = std::fread(block, 1, want, stream);
            lines += std::count(block, block + got, '\n');
            known = got == want;
            left -= static_cast<long>(got);
        }
        // The seek stands first in the condition so that the stream returns to the data even when
        // the count broke off.
        known = std::fseek(stream, at, SEEK_SET) == 0 && known;
    }
    // With -1 the count in lines may be partial and is not to be relied on.
    in->CountLines(known ? at : -1, lines);
}

} // namespace

bool PLY_ReadDataSection(FILE* stream, const PLY_WALK& walk, const PLY_LAYOUT& layout, PLY_ARRAYS* out,
                         PLY_STATUS* status)
{
    if (!walk.ascii) std::printf("Swapbyte : swap byte %s needed.\n", walk.swap ? "IS" : "NOT");
    PlyInput in(stream, PLY_RemainingBytes(stream));
    // Moves the stream itself and puts it back, so it has to run before Start.
    if (walk.ascii) CountHeaderLines(stream, &in);
    // Two bytes are asked for so that "\r\n" can be told from a single line end byte.
    if (!in.Start() || (!walk.ascii && !in.Fill(2))) {
        PLY_FreeOwned(out, walk.nFaces);
        return PLY_Fail(status, "(ReadPly)", "%s", in.why);
    }
    // ASCII input keeps this line end as its first byte, which the numbers in AsciiFailure allow
    // for.
    if (!walk.ascii) {
        // The line end of "end_header": "\r\n", or else one byte.
        if (in.Available() >= 2 && in.p[0] == '\r' && in.p[1] == '\n') in.p += 2;
        else if (in.Available() >= 1) in.p += 1;
    }
    return PLY_WalkElements(in, walk, layout, out, status);
}

bool PLY_WalkElements(PlyInput& in, const PLY_WALK& walk, const PLY_LAYOUT& layout, PLY_ARRAYS* out,
                      PLY_STATUS* status)
{
    Walker walker(in, walk, out, status);
    // The plan is a temporary that lives until Run returns, which is as long as the walker needs
    // it.
    const bool ok = walker.Run(Plan(walk, layout));
    if (!ok) {
        // Arrays that grow may have stopped short of nFaces, so only faces that have memory are
        // cleared.
        PLY_FreeOwned(out, static_cast<int>(out->faceCap < static_cast<size_t>(walk.nFaces) ? out->faceCap
                                                                                               : static_cast<size_t>(walk.nFaces)));
        return false;
    }
    PLY_FinishPool(out, walk.nFaces);
    // Faces makes room for one entry even when there are no faces, so a pool can exist here.
    if (walk.nFaces == 0) {
        // No face to hold the pool.
        std::free(out->pool);
        out->pool = nullptr;
        out->poolCap = out->poolUsed = 0;
    }
    return true;
}
