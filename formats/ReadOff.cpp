/*
 * Turns OFF text from an open stream into point and face arrays, then passes them to the shared
 * last stage. The steps run in the order of the text and each depends on those before it: Header
 * settles which values a vertex line holds, Counts how many lines follow and how much memory to
 * take, Vertices and Faces read exactly that many, and Rest refuses anything left over. Since all
 * points come before the faces, a corner index can be checked the moment it is read. A failing
 * step stores its message in status and ends the chain, and Read then frees the arrays.
 */
#include "formats/ReadOff.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/HandOver.h"
#include "formats/ReadPast.h"
#include "formats/TextInput.h"
#include "ply/PlyArrays.h"
#include "ply/PlyInternal.h"

namespace {

enum Past { FACE_COLOURS, ALPHAS, kPastKinds };
const ReadPastKind kPast[kPastKinds] = {
    {"face colour", "face colours"},
    {"vertex alpha value", "vertex alpha values"},
};

// The token is not taken to end in a zero byte: its length is compared first, which also keeps
// memcmp inside it.
bool Is(const char* b, const char* e, const char* word)
{
    const size_t n = std::strlen(word);
    return static_cast<size_t>(e - b) == n && std::memcmp(b, word, n) == 0;
}

// Serves one stream: the counts and flags are set as the text is read and are not reset by Read.
class OffReader {
public:
    OffReader(FILE* f, const char* fileName, MeshStatus* st)
        : text(f, PLY_RemainingBytes(f), false), name(fileName), status(st)
    {
    }

    bool Read(int* outPoints, POINT_PLY** points, int* outFaces, FACE_PLY** faces, uint8_t* mask)
    {
        *points = nullptr;
        *faces = nullptr;
        std::printf("ReadOFF\nInput OFF file : %s\n", name);
        if (!text.Start()) return MeshFail(status, Here(), "%s", text.why());
        // The && chain fixes the order and stops at the first failure. nFaces tells PLY_FreeOwned
        // how many face records have been filled in, which may be fewer than declared.
        if (!Header() || !Counts() || !Vertices() || !Faces() || !Rest()) {
            PLY_FreeOwned(&arrays, nFaces);
            return false;
        }
        PrintReadPast(kPast, past, kPastKinds);
        // The third entry stands for colours and the fifth for normals, both following the header
        // word alone: Vertices has by now made sure that each vertex has them.
        const uint8_t types[5] = {4, 0, static_cast<uint8_t>(colours ? 4 : 0), 0, static_cast<uint8_t>(normals ? 4 : 0)};
        if (!HandOverMesh(&arrays, nPoints, nFaces, types, "OFF", Here(), outPoints, points, outFaces, faces, mask,
                          status))
            return false;
        std::printf("ReadOFF completed.\n\n");
        return true;
    }

private:
    std::string Here() const { return "(ReadOFF) " + std::string(name) + " line " + std::to_string(text.Line()); }

    // kFailed is not a line end, so callers must test for it first; otherwise a read error would
    // be taken for one more value.
    static bool LineEnd(int c) { return c == '\n' || c == '#' || c == TextInput::kEnd; }

    bool Header()
    {
        const int c = text.NextToken();
        if (c == TextInput::kFailed) return Unreadable();
        const char *b, *e;
        if (c == TextInput::kEnd || !text.Token(&b, &e))
            return MeshFail(status, Here(), "expected OFF, COFF, NOFF or CNOFF");
        if (Is(b, e, "OFF") || Is(b, e, "COFF") || Is(b, e, "NOFF") || Is(b, e, "CNOFF")) {
            colours = *b == 'C';
            // The letter just before "OFF": 'N' in both NOFF and CNOFF, 'C' in COFF. The length
            // test keeps e[-4] from reaching before the start of a plain "OFF".
            normals = e - b >= 4 && e[-4] == 'N';
            std::printf("File format    : %.*s%s\n", static_cast<int>(e - b), b,
                        colours && normals ? ", vertex normals and colours"
                        : colours          ? ", vertex colours"
                        : normals          ? ", vertex normals"
                                           : "");
            return true;
        }
        text.MoveTo(b);
        // A word such as STOFF ends in OFF and is reported as a form that is not read, unlike a
        // word that has nothing to do with the format.
        if (e - b >= 3 && std::memcmp(e - 3, "OFF", 3) == 0)
            return MeshFail(status, Here(), "the %s form is not read (the reader takes OFF, COFF, NOFF and CNOFF)",
                            text.Quote().c_str());
        return MeshFail(status, Here(), "expected OFF, COFF, NOFF or CNOFF, found %s", text.Quote().c_str());
    }

    // The counts on the header line, or else on the next line that holds any.
    bool Counts()
    {
        int c = text.Blanks();
        if (c == TextInput::kFailed) return Unreadable();
        // Both "OFF 8 6 12" on one line and "OFF" with the counts further down are accepted.
        if (LineEnd(c)) c = text.NextToken();
        if (c == TextInput::kFailed) return Unreadable();
        if (c == TextInput::kEnd) return MeshFail(status, Here(), "the file ends before the vertex and face counts");
        const char *b, *e;
        // Looked for ahead of the numbers, to give a clearer message than a bad count would.
        if (text.Peek(&b, &e) && Is(b, e, "BINARY")) return MeshFail(status, Here(), "binary OFF is not read");
        int64_t counts[3] = {0, 0, 0};
        int n = 0;
        for (;; ++n) {
            c = text.Blanks();
            if (c == TextInput::kFailed) return Unreadable();
            if (LineEnd(c)) break;
            // A fourth value is refused before counts[3] could be written.
            if (n == 3 || !text.Integer(&counts[n]))
                return MeshFail(status, Here(), "expected the vertex, face and edge counts, found %s", text.Quote().c_str());
        }
        // The edge count may be missing: "8 6" is enough. When present it must be an integer, but
        // it is not used.
        if (n < 2) return MeshFail(status, Here(), "expected the vertex, face and edge counts, found only %d", n);
        const char* const what[2] = {"vertex", "face"};
        for (int k = 0; k < 2; ++k) {
            // Has to precede the conversions to unsigned below, where a negative count would
            // become a huge one.
            if (counts[k] < 0) return MeshFail(status, Here(), "negative %s count (%lld)", what[k], static_cast<long long>(counts[k]));
            if (counts[k] > INT_MAX)
                return MeshFail(status, Here(), "%s count %lld is more than 2147483647", what[k],
                                static_cast<long long>(counts[k]));
        }
        // The shortest lines: one digit and a separator per value; "0\n" per
        // face. The last line may go without its line feed.
        const long long left = text.Left();
        // For "OFF" with 8 vertices and 6 faces, values is 3, vertexBytes 2 * 3 * 8 = 48 and
        // faceBytes 12, so 60 bytes are needed and left must be at least 59. With CNOFF values is
        // 9 and the vertices alone need 144. Counts up to INT_MAX cannot overflow these 64-bit
        // products.
        const uint64_t values = 3 + (normals ? 3 : 0) + (colours ? 3 : 0);
        const uint64_t vertexBytes = 2 * values * static_cast<uint64_t>(counts[0]);
        const uint64_t faceBytes = 2 * static_cast<uint64_t>(counts[1]);
        // A negative left means that the size is unknown; the counts then cannot be checked
        // against it, and running out of text is noticed while the lines are read.
        if (left >= 0) {
            const uint64_t room = static_cast<uint64_t>(left) + 1;
            if (vertexBytes > room)
                return MeshFail(status, Here(), "vertex count %lld is more than the file can hold",
                                static_cast<long long>(counts[0]));
            if (vertexBytes + faceBytes > room)
                return MeshFail(status, Here(), "face count %lld is more than the file can hold",
                                static_cast<long long>(counts[1]));
        }
        declaredPoints = static_cast<int>(counts[0]);
        declaredFaces = static_cast<int>(counts[1]);
        std::printf("Vertex count   : %d\nFace count     : %d\n", declaredPoints, declaredFaces);
        // A stream that cannot tell its size grows its arrays as lines arrive.
        if (left >= 0) {
            // The counts fit the file: the records are had at once, and the
            // pool for as many corners as the bytes left could hold (two
            // each), given back beyond those used at the end.
            arrays.points = PLY_AllocPoints(static_cast<size_t>(declaredPoints));
            arrays.faces = PLY_AllocFaces(static_cast<size_t>(declaredFaces));
            // With 59 bytes left this is 30 corners. The second bound matters for few faces in a
            // long file: 2 faces never need more than 510, as a record holds up to 255.
            uint64_t corners = (static_cast<uint64_t>(left) + 1) / 2;
            if (corners > 255 * static_cast<uint64_t>(declaredFaces)) corners = 255 * static_cast<uint64_t>(declaredFaces);
            if (!arrays.points || !arrays.faces || !PLY_ReservePool(&arrays, static_cast<size_t>(corners)))
                return NoMemory();
            // Set once the arrays are there. With the capacities equal to the declared counts, the
            // growth tests in Vertices and Faces do not fire.
            arrays.pointCap = static_cast<size_t>(declaredPoints);
            arrays.faceCap = static_cast<size_t>(declaredFaces);
        }
        text.EndLine();
        return true;
    }

    bool Vertices()
    {
        // Position, and normal if the header named one. Colours are left to Colour, because their
        // number may vary from line to line.
        const int need = 3 + (normals ? 3 : 0);
        for (int i = 0; i < declaredPoints; ++i) {
            const int c = text.NextToken();
            if (c == TextInput::kFailed) return Unreadable();
            if (c == TextInput::kEnd)
                return MeshFail(status, Here(), "the file ends after %d of %d vertices", i, declaredPoints);
            const size_t room = static_cast<size_t>(i) + 1;
            // Needed only when the size was unknown. Memory then follows the lines that really
            // arrive, with the declared count as the upper limit, so a huge count alone takes
            // none.
            if (room > arrays.pointCap && !PLY_GrowPoints(&arrays, room, static_cast<size_t>(declaredPoints)))
                return NoMemory();
            POINT_PLY& p = arrays.points[i];
            float v[6];
            for (int k = 0; k < need; ++k)
                if (!Value(i, k, need, &v[k])) return false;
            for (int k = 0; k < need; ++k)
                if (!std::isfinite(v[k]))
                    return MeshFail(status, Here(), "%s %c of vertex %d is not a finite number (%g)",
                                    k < 3 ? "coordinate" : "normal", "xyz"[k % 3], i, static_cast<double>(v[k]));
            p.x = v[0];
            p.y = v[1];
            p.z = v[2];
            if (normals) {
                p.nx = v[3];
                p.ny = v[4];
                p.nz = v[5];
            }
            if (colours && !Colour(i, need, &p)) return false;
            nPoints = i + 1;
            // After the three or four colour values, or the last plain number, the line must be
            // over; a further value is an error and not skipped.
            const int c2 = text.Blanks();
            if (c2 == TextInput::kFailed) return Unreadable();
            if (!LineEnd(c2))
                return MeshFail(status, Here(), "expected %d numbers for vertex %d, found more", need + (colours ? 3 : 0),
                                i);
            if (c2 != TextInput::kEnd) text.EndLine();
        }
        return true;
    }

    // Value k of vertex i's line, which must hold need values at least.
    bool Value(int i, int k, int need, float* v)
    {
        const int c = text.Blanks();
        if (c == TextInput::kFailed) return Unreadable();
        // Here k is also the number of values already found, so a line "1 2" in an OFF file
        // reports 3 expected and 2 found. A vertex cannot continue on the next line.
        if (LineEnd(c))
            return MeshFail(status, Here(), "expected %d numbers for vertex %d, found %d", need + (colours ? 3 : 0), i, k);
        if (text.Float(v)) return true;
        return NotANumber("for vertex", i);
    }

    // Three or four colour values after the position (and normal): integers
    // 0 to 255 when every one is written as an integer, else reals as read.
    bool Colour(int i, int before, POINT_PLY* p)
    {
        float v[4];
        int64_t whole[4];
        bool integers = true;
        int k = 0;
        for (; k < 4; ++k) {
            const int c = text.Blanks();
            if (c == TextInput::kFailed) return Unreadable();
            if (LineEnd(c)) break;
            // Integer is tried first because Float would accept "1" too and lose how it was
            // written. Both branches fill v, so a mixed line such as "1 0.5 0" has all its values
            // there as reals.
            if (text.Integer(&whole[k])) v[k] = static_cast<float>(whole[k]);
            else if (text.Float(&v[k])) integers = false;
            else return NotANumber("for vertex", i);
        }
        // The values before the colour are added to both numbers, so the message speaks of the
        // whole line.
        if (k < 3) return MeshFail(status, Here(), "expected %d numbers for vertex %d, found %d", before + 3, i, before + k);
        if (k == 4) ++past[ALPHAS];
        float* rgb[3] = {&p->red, &p->green, &p->blue};
        for (int j = 0; j < 3; ++j) {
            if (!integers) {
                *rgb[j] = v[j];
                continue;
            }
            // "255 128 0" becomes 1, about 0.502 and 0, whereas "1.0 0.5 0" is stored as written.
            // The spelling decides: "1 0 0" gives a red of 1/255, not 1. Only the three kept
            // values are checked, not the alpha.
            if (whole[j] < 0 || whole[j] > 255)
                return MeshFail(status, Here(), "colour value %lld of vertex %d is outside 0 to 255",
                                static_cast<long long>(whole[j]), i);
            *rgb[j] = static_cast<float>(whole[j]) / 255;
        }
        return true;
    }

    bool Faces()
    {
        // Makes sure there is a pool before the first face takes a pointer into it, even if no
        // face has a corner.
        if (!PLY_PoolRoom(&arrays, 1)) return NoMemory();
        for (int i = 0; i < declaredFaces; ++i) {
            const int c = text.NextToken();
            if (c == TextInput::kFailed) return Unreadable();
            if (c == TextInput::kEnd) return MeshFail(status, Here(), "the file ends after %d of %d faces", i, declaredFaces);
            const size_t room = static_cast<size_t>(i) + 1;
            if (room > arrays.faceCap && !PLY_GrowFaces(&arrays, room, static_cast<size_t>(declaredFaces)))
                return NoMemory();
            FACE_PLY& f = arrays.faces[i];
            // The record becomes a valid empty face before nFaces counts it, so a failure further
            // down never gives PLY_FreeOwned a record with unset fields.
            f.nVertex = 0;
            f.pVertex = arrays.pool + arrays.poolUsed;
            nFaces = i + 1;
            int64_t n;
            if (!text.Integer(&n)) {
                if (text.Failed()) return Unreadable();
                return MeshFail(status, Here(), "expected the corner count of face %d, found %s", i, text.Quote().c_str());
            }
            if (n < 0) return MeshFail(status, Here(), "negative corner count (%lld) of face %d", static_cast<long long>(n), i);
            const size_t first = arrays.poolUsed;
            for (int64_t k = 0; k < n; ++k) {
                const int ck = text.Blanks();
                if (ck == TextInput::kFailed) return Unreadable();
                // Ends the loop at the first missing corner, so an enormous n costs no more than
                // the line that follows it.
                if (LineEnd(ck))
                    return MeshFail(status, Here(), "expected %lld corner indices for face %d, found %lld",
                                    static_cast<long long>(n), i, static_cast<long long>(k));
                int64_t index;
                if (!text.Integer(&index)) {
                    if (text.Failed()) return Unreadable();
                    return MeshFail(status, Here(), "expected a corner index of face %d, found %s", i, text.Quote().c_str());
                }
                // Indices count from 0: with 8 vertices, 0 to 7 are valid.
                if (index < 0 || index >= declaredPoints)
                    return MeshFail(status, Here(), "corner index %lld of face %d is not below the vertex count %d",
                                    static_cast<long long>(index), i, declaredPoints);
                // Corners beyond what a record holds are checked, not kept.
                if (n <= 255) {
                    // As n is known beforehand, a face that is too large puts nothing in the pool
                    // and nothing has to be taken back.
                    if (!PLY_PoolRoom(&arrays, 1)) return NoMemory();
                    arrays.pool[arrays.poolUsed++] = static_cast<uint32_t>(index);
                }
            }
            // The pool may have moved: the list is placed once it is whole.
            f.pVertex = arrays.pool + first;
            // 255 is the most that nVertex can hold; a larger face is left with no corners, while
            // its place in the order of faces is kept.
            f.nVertex = static_cast<uint8_t>(n <= 255 ? n : 0);
            if (!FaceColour(i)) return false;
        }
        return true;
    }

    // Colour values after a face's corners, read past.
    bool FaceColour(int i)
    {
        int values = 0;
        for (;;) {
            const int c = text.Blanks();
            if (c == TextInput::kFailed) return Unreadable();
            if (LineEnd(c)) break;
            float v;
            // Tested before the read, so four values pass and the fifth is refused. None at all is
            // fine too.
            if (values == 4) return MeshFail(status, Here(), "more than 4 colour values after the corners of face %d", i);
            if (!text.Float(&v)) return NotANumber("after the corners of face", i);
            ++values;
        }
        // Adds one per face that has colours, however many values it gives.
        if (values) ++past[FACE_COLOURS];
        text.EndLine();
        return true;
    }

    bool Rest()
    {
        // Blank lines after the last face are fine, but any further token means that the counts
        // and the text disagree.
        const int c = text.NextToken();
        if (c == TextInput::kFailed) return Unreadable();
        if (c == TextInput::kEnd) return true;
        return MeshFail(status, Here(), "more data after the last face: %s", text.Quote().c_str());
    }

    bool NotANumber(const char* where, int i)
    {
        // Asked first, because a read error also makes the number fail and should keep its own
        // message.
        if (text.Failed()) return Unreadable();
        if (text.LongToken())
            return MeshFail(status, Here(), "expected a number %s %d, found a token of more than %zu bytes", where, i,
                            TextInput::kLongest);
        return MeshFail(status, Here(), "expected a number %s %d, found %s", where, i, text.Quote().c_str());
    }

    bool Unreadable() { return MeshFail(status, Here(), "%s", text.why()); }
    bool NoMemory() { return MeshFail(status, Here(), "cannot allocate memory"); }

    TextInput text;
    const char* name;
    MeshStatus* status;
    PLY_ARRAYS arrays;
    bool colours = false, normals = false;
    // What the file announces, against nPoints and nFaces for what has been read so far. Corner
    // indices are checked against the declared count, which equals nPoints once Vertices is done.
    int declaredPoints = 0, declaredFaces = 0;
    int nPoints = 0, nFaces = 0;
    long long past[kPastKinds] = {};
};

} // namespace

bool ReadOffStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                   uint8_t* mask, MeshStatus* status)
{
    OffReader reader(stream, name, status);
    return reader.Read(nPoints, points, nFaces, faces, mask);
}
