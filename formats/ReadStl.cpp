/*
 * Turns an STL stream into an indexed mesh. ReadStlStream makes one StlMesh and gives it to a
 * BinaryStl or an AsciiStl, which checks the input and passes nine coordinates per triangle to
 * StlMesh::Triangle, where the corners are welded. The readers also fill the mesh's counts of what
 * was read past. The mesh owns the arrays until HandOver succeeds, so an early return frees them
 * through its destructor. HandOver runs last, and only after Read returned true.
 */
#include "formats/ReadStl.h"

#include <cmath>
#include <cstring>
#include <string>

#include "formats/HandOver.h"
#include "formats/PointWeld.h"
#include "formats/ReadPast.h"
#include "formats/TextInput.h"
#include "ply/PlyArrays.h"
#include "ply/PlyBinary.h"
#include "ply/PlyInternal.h"

namespace {

// Three corners per triangle must stay within the int point count.
constexpr uint32_t kMostTriangles = 2147483647u / 3;

enum Past { NORMALS, ATTRIBUTES, TRAILING, kPastKinds };
// The entries stand in the order of enum Past, because PrintReadPast pairs names and counts by
// index.
const ReadPastKind kPast[kPastKinds] = {
    {"facet normal", "facet normals"},
    {"attribute word", "attribute words"},
    {"byte after the last triangle", "bytes after the last triangle"},
};

// Setting bit 0x20 turns an ASCII capital into its small letter ('S' 0x53 becomes 's' 0x73), so
// word must be given in small letters. The length is compared first: "solids" does not match
// "solid".
bool SameWord(const char* b, const char* e, const char* word)
{
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(e - b) != n) return false;
    for (size_t i = 0; i < n; ++i)
        if ((b[i] | 0x20) != word[i]) return false;
    return true;
}

// What both forms share: the arrays, the welding, the report and hand-over.
class StlMesh {
public:
    StlMesh(const char* fileName, MeshStatus* st) : name(fileName), status(st) {}
    ~StlMesh() { PLY_FreeOwned(&arrays, nFaces); }

    // The next triangle's three corners, welded; false when memory is short.
    bool Triangle(const float* xyz)
    {
        // Pool room comes before the corners pointer is taken, as growing the pool could move it.
        // nFaces and poolUsed advance only after all three corners are welded, so a failure leaves
        // no half-made face.
        if (!PLY_PoolRoom(&arrays, 3)) return false;
        const size_t room = static_cast<size_t>(nFaces) + 1;
        if (room > arrays.faceCap && !PLY_GrowFaces(&arrays, room, faceLimit)) return false;
        uint32_t* corners = arrays.pool + arrays.poolUsed;
        for (int k = 0; k < 3; ++k)
            if (!weld.Index(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], &arrays, &nPoints, 3 * faceLimit, &corners[k]))
                return false;
        FACE_PLY& f = arrays.faces[nFaces++];
        f.nVertex = 3;
        // The face points into the shared pool and has no allocation of its own.
        f.pVertex = corners;
        arrays.poolUsed += 3;
        return true;
    }

    bool HandOver(int* outPoints, POINT_PLY** points, int* outFaces, FACE_PLY** faces, uint8_t* mask)
    {
        std::printf("Vertex count   : %d\nFace count     : %d\n", nPoints, nFaces);
        std::printf("Welding        : %lld corners welded into %d points\n", 3LL * nFaces, nPoints);
        PrintReadPast(kPast, past, kPastKinds);
        const uint8_t types[5] = {4, 0, 0, 0, 0};
        if (!HandOverMesh(&arrays, nPoints, nFaces, types, "STL", "(ReadSTL) " + std::string(name), outPoints, points,
                          outFaces, faces, mask, status))
            return false;
        // The arrays now belong to the caller, so the destructor must find no faces to release.
        nFaces = 0;
        std::printf("ReadSTL completed.\n\n");
        return true;
    }

    const char* name;
    MeshStatus* status;
    PLY_ARRAYS arrays;
    PointWeld weld;
    int nPoints = 0, nFaces = 0;
    // Caps the growth of faces, and at three times its value that of points: 3 * 715827882 =
    // 2147483646 still fits an int. BinaryStl lowers it to the header's count.
    size_t faceLimit = kMostTriangles;
    long long past[kPastKinds] = {};
};

class BinaryStl {
public:
    BinaryStl(FILE* f, StlMesh* m) : in(f, PLY_RemainingBytes(f)), mesh(m), status(m->status) {}

    bool Read()
    {
        // Taken before the first read, so that it covers the header and can be compared with need
        // below.
        const long long size = in.Left();
        if (!in.Start()) return MeshFail(status, Here(), "%s", in.why);
        if (!in.Fill(84)) return MeshFail(status, Here(), "%s", in.why);
        // Fill can succeed with fewer bytes than asked when the input ends, so the amount is
        // checked separately.
        if (in.Available() < 84) return MeshFail(status, Here(), "the file ends inside the 84-byte header and count");
        const bool swap = PLY_which_endian() == 0;
        const uint32_t count = PLY_Load32(reinterpret_cast<const unsigned char*>(in.p) + 80, swap);
        in.p += 84;
        if (count > kMostTriangles)
            return MeshFail(status, Here(), "%u triangles is more than the reader takes (%u)", count, kMostTriangles);
        // Worked out in 64 bits, since 50 bytes times the largest count exceeds 32. Two triangles
        // need 84 + 100 = 184 bytes, so a file of 150 is refused here, before any allocation.
        const unsigned long long need = 84 + 50ull * count;
        if (size >= 0 && static_cast<unsigned long long>(size) < need)
            return MeshFail(status, Here(), "the header gives %u triangles (%llu bytes) but the file holds %lld bytes",
                            count, need, size);
        mesh->faceLimit = count;
        // A file's size backs its count: the records are had at once. A stream
        // of unknown size grows them as triangles arrive.
        if (size >= 0) {
            PLY_ARRAYS& a = mesh->arrays;
            a.faces = PLY_AllocFaces(count);
            if (!a.faces || !PLY_ReservePool(&a, 3ull * count)) return MeshFail(status, Here(), "cannot allocate memory");
            a.faceCap = count;
            // At most three points a triangle, had lazily (the rest goes back
            // at the end); without that much address space they grow instead.
            a.points = PLY_AllocPoints(3ull * count);
            // pointCap stays 0 when the allocation failed, which leaves the points to grow on
            // demand.
            if (a.points) a.pointCap = 3ull * count;
        }
        const bool little = !swap;
        for (uint32_t t = 0; t < count; ++t) {
            // The input is asked for more only when less than one whole record is buffered. A
            // short buffer after that is either a read error or an early end, and in.failed tells
            // which.
            if (in.Available() < 50 && (!in.Fill(50) || in.Available() < 50)) {
                if (in.failed) return MeshFail(status, At(t), "%s", in.why);
                return MeshFail(status, At(t), "data ends early");
            }
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in.p);
            float xyz[9];
            if (little) {
                // A record is 12 bytes of normal, 36 of coordinates and 2 of attributes. memcpy is
                // used because the coordinates need not be aligned for float: those of triangle 1
                // start at byte 84 + 50 + 12 = 146.
                std::memcpy(xyz, p + 12, 36);
            } else {
                for (int k = 0; k < 9; ++k) xyz[k] = PLY_LoadFloat(p + 12 + 4 * k, true);
            }
            // Checked before welding, so no bad corner enters the arrays. Corners are numbered
            // from 0: k = 7 is the y of corner 2.
            for (int k = 0; k < 9; ++k)
                if (!std::isfinite(xyz[k]))
                    return MeshFail(status, At(t), "corner %d has a coordinate that is not finite (%g)", k / 3,
                                    static_cast<double>(xyz[k]));
            if (!mesh->Triangle(xyz)) return MeshFail(status, At(t), "cannot allocate memory");
            in.p += 50;
        }
        mesh->past[NORMALS] = count;
        mesh->past[ATTRIBUTES] = count;
        // Bytes after the last triangle (some writers pad) are counted, not kept.
        long long trailing = static_cast<long long>(in.Available());
        in.p = in.end;
        // Each bufferful is counted and then marked as consumed. A read error here still fails the
        // whole read, although every triangle is already in the mesh.
        while (!in.eof) {
            if (!in.Refill(in.end)) return MeshFail(status, Here(), "%s", in.why);
            trailing += static_cast<long long>(in.Available());
            in.p = in.end;
        }
        mesh->past[TRAILING] = trailing;
        return true;
    }

private:
    std::string Here() const { return "(ReadSTL) " + std::string(mesh->name); }
    std::string At(uint32_t t) const
    {
        // Triangle 2 starts at byte 84 + 100 = 184. The offset counts from where the reader began.
        return Here() + " triangle " + std::to_string(t) + " (byte " + std::to_string(84 + 50ull * t) + ")";
    }

    PlyInput in;
    StlMesh* mesh;
    MeshStatus* status;
};

// Reads the text form token by token. Next only looks at a token; Keyword consumes it once it
// matches, so on a mismatch it is still there for Expected to quote.
class AsciiStl {
public:
    AsciiStl(FILE* f, StlMesh* m) : text(f, PLY_RemainingBytes(f), false), mesh(m), status(m->status) {}

    bool Read()
    {
        if (!text.Start()) return MeshFail(status, Here(), "%s", text.why());
        if (!Keyword("solid", "at the start")) return false;
        // The rest of the line is the solid's name and must go unread as keywords: "solid facet"
        // would otherwise seem to begin a facet.
        text.EndLine();
        for (;;) {
            const char *b, *e;
            if (!Next(&b, &e, "inside the solid")) return false;
            if (SameWord(b, e, "facet")) {
                text.Token(&b, &e);
                if (!Facet()) return false;
                continue;
            }
            if (!SameWord(b, e, "endsolid")) return Expected("\"facet\" or \"endsolid\"");
            text.Token(&b, &e);
            // The solid's name, if any, is the rest of the line; another solid may follow.
            text.EndLine();
            // Asks for the token directly, not through Next, because here the end of the input is
            // success and not an error.
            const int c = text.NextToken();
            if (c == TextInput::kFailed) return Unreadable();
            if (c == TextInput::kEnd) return true;
            if (!Keyword("solid", "after \"endsolid\"")) return false;
            text.EndLine();
        }
    }

private:
    std::string Here() const { return "(ReadSTL) " + std::string(mesh->name) + " line " + std::to_string(text.Line()); }

    bool Facet()
    {
        // Read has already consumed "facet". The normal must be three numbers but is then dropped,
        // and unlike the coordinates it is not checked for being finite.
        float normal[3], xyz[9];
        if (!Keyword("normal", "after \"facet\"") || !Numbers(normal, 3, "normal")) return false;
        if (!Keyword("outer", "after the facet normal") || !Keyword("loop", "after \"outer\"")) return false;
        for (int k = 0; k < 3; ++k) {
            if (!Keyword("vertex", k == 0 ? "after \"outer loop\"" : "for the next corner")) return false;
            if (!Numbers(xyz + 3 * k, 3, "vertex")) return false;
            for (int j = 0; j < 3; ++j)
                if (!std::isfinite(xyz[3 * k + j]))
                    return MeshFail(status, Here(), "coordinate %c is not a finite number (%g)", "xyz"[j],
                                    static_cast<double>(xyz[3 * k + j]));
        }
        if (!Keyword("endloop", "after three vertices") || !Keyword("endfacet", "after \"endloop\"")) return false;
        // nFaces runs on over all solids in the file, so the limit holds for their sum.
        if (static_cast<uint32_t>(mesh->nFaces) == kMostTriangles)
            return MeshFail(status, Here(), "more than %u triangles", kMostTriangles);
        if (!mesh->Triangle(xyz)) return MeshFail(status, Here(), "cannot allocate memory");
        ++mesh->past[NORMALS];
        return true;
    }

    // The next token, wherever it is; false at the end of the input.
    bool Next(const char** b, const char** e, const char* where)
    {
        const int c = text.NextToken();
        if (c == TextInput::kFailed) return Unreadable();
        if (c == TextInput::kEnd) return MeshFail(status, Here(), "the file ends %s", where);
        // The token exists, so a failed Peek means either a read error or a token that is too
        // long.
        if (!text.Peek(b, e)) {
            if (text.Failed()) return Unreadable();
            return MeshFail(status, Here(), "a token of more than %zu bytes %s", TextInput::kLongest, where);
        }
        return true;
    }

    bool Keyword(const char* word, const char* where)
    {
        const char *b, *e;
        if (!Next(&b, &e, where)) return false;
        if (!SameWord(b, e, word)) return Expected((std::string("\"") + word + "\"").c_str());
        text.Token(&b, &e);
        return true;
    }

    bool Numbers(float* v, int n, const char* after)
    {
        // Next runs before each number so that an early end gets its own message. Both callers
        // pass n = 3, the count the message names.
        for (int k = 0; k < n; ++k) {
            const char *b, *e;
            if (!Next(&b, &e, (std::string("after \"") + after + "\"").c_str())) return false;
            if (!text.Float(&v[k]))
                return MeshFail(status, Here(), "expected 3 numbers after \"%s\", found %s", after, text.Quote().c_str());
        }
        return true;
    }

    bool Expected(const char* what)
    {
        return MeshFail(status, Here(), "expected %s, found %s", what, text.Quote().c_str());
    }

    bool Unreadable() { return MeshFail(status, Here(), "%s", text.why()); }

    TextInput text;
    StlMesh* mesh;
    MeshStatus* status;
};

} // namespace

bool ReadStlStream(FILE* stream, const char* name, bool ascii, int* nPoints, POINT_PLY** points, int* nFaces,
                   FACE_PLY** faces, uint8_t* mask, MeshStatus* status)
{
    *points = nullptr;
    *faces = nullptr;
    std::printf("ReadSTL\nInput STL file : %s\nFile format    : %s\n", name, ascii ? "ASCII" : "binary");
    StlMesh mesh(name, status);
    bool ok;
    if (ascii) {
        AsciiStl reader(stream, &mesh);
        ok = reader.Read();
    } else {
        BinaryStl reader(stream, &mesh);
        ok = reader.Read();
    }
    // On failure HandOver is skipped, the output pointers stay null and mesh frees what was read.
    return ok && mesh.HandOver(nPoints, points, nFaces, faces, mask);
}
