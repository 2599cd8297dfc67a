/*
 * Turns Wavefront OBJ text from an open stream into growing point, face and corner arrays, then
 * passes them to the shared last stage. Statements drives the work: each turn takes one statement,
 * sends it to Vertex, Face or ReadPast, and drops what is left of its line. Face gets each written
 * number from Corner and its array index from Resolve, which parks references to points not read
 * yet; ForwardReferencesInRange can judge those only once the point count is final. A failure
 * while parsing puts its message in status and returns false up to Read, which frees the arrays.
 */
#include "formats/ReadObj.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/HandOver.h"
#include "formats/ReadPast.h"
#include "formats/TextInput.h"
#include "ply/PlyArrays.h"
#include "ply/PlyInternal.h"

namespace {

// Statements read past, in the order the report names them.
enum Past { VT, VN, VP, O, G, S, MG, USEMTL, MTLLIB, L, P, OTHER, WEIGHT, kPastKinds };

// Indexed by Past, as is the reader's past array: a new kind needs its enumerator and its entry
// here at the same position, or counts are printed under the wrong name.
const ReadPastKind kPast[kPastKinds] = {
    {"texture coordinate", "texture coordinates"},
    {"normal", "normals"},
    {"parameter-space vertex", "parameter-space vertices"},
    {"object name", "object names"},
    {"group", "groups"},
    {"smoothing group", "smoothing groups"},
    {"merging group", "merging groups"},
    {"material use", "material uses"},
    {"material library", "material libraries"},
    {"line", "lines"},
    {"point", "points"},
    {"free-form or display statement", "free-form or display statements"},
    {"vertex weight", "vertex weights"},
};

// Words are compared whole, so the order of entries does not matter: "s" cannot catch "sp" or
// "shadow_obj". "v" and "f" are absent because Statements handles them before it turns to this
// table.
const struct {
    const char* word;
    Past kind;
} kStatements[] = {
    {"vt", VT},         {"vn", VN},         {"vp", VP},       {"o", O},          {"g", G},
    {"s", S},           {"mg", MG},         {"usemtl", USEMTL}, {"mtllib", MTLLIB}, {"l", L},
    {"p", P},           {"cstype", OTHER},  {"deg", OTHER},   {"bmat", OTHER},   {"step", OTHER},
    {"curv", OTHER},    {"curv2", OTHER},   {"surf", OTHER},  {"parm", OTHER},   {"trim", OTHER},
    {"hole", OTHER},    {"scrv", OTHER},    {"sp", OTHER},    {"end", OTHER},    {"con", OTHER},
    {"bevel", OTHER},   {"c_interp", OTHER}, {"d_interp", OTHER}, {"lod", OTHER}, {"usemap", OTHER},
    {"maplib", OTHER},  {"shadow_obj", OTHER}, {"trace_obj", OTHER}, {"ctech", OTHER}, {"stech", OTHER},
    {"call", OTHER},    {"csh", OTHER},
};

bool Is(const char* b, const char* e, const char* word)
{
    // The token b to e is compared by length first, so memcmp stays within both the token and the
    // word.
    const size_t n = std::strlen(word);
    return static_cast<size_t>(e - b) == n && std::memcmp(b, word, n) == 0;
}

// One optional sign and 1 to 18 digits from p; false when there are none.
bool Number(const char*& p, const char* e, int64_t* out)
{
    const bool negative = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    // Eighteen digits stay below 10^18, which an int64_t holds, so neither the sum nor the later
    // negation can overflow.
    int64_t v = 0;
    while (p < e && ply_ascii::Digit(*p) && p - digits < 18) v = v * 10 + (*p++ - '0');
    // A digit still waiting here is a nineteenth: the number is refused rather than cut short. On
    // failure p may already have moved past a sign or digits.
    if (p == digits || (p < e && ply_ascii::Digit(*p))) return false;
    *out = negative ? -v : v;
    return true;
}

// A corner: i, i/t, i//n or i/t/n, the whole token; the point index in *index.
bool Reference(const char* b, const char* e, int64_t* index)
{
    // The texture and normal numbers land in other, which is parsed for its form and then dropped;
    // their range is not checked. "3", "3/5", "3//7" and "3/5/7" all give 3. "3/" and "3/5/" fail
    // because Number finds no digit after the last slash.
    const char* p = b;
    int64_t other;
    if (!Number(p, e, index)) return false;
    if (p == e) return true;
    if (*p++ != '/') return false;
    if (p < e && *p == '/') {
        ++p;
        return Number(p, e, &other) && p == e;
    }
    if (!Number(p, e, &other)) return false;
    if (p == e) return true;
    if (*p++ != '/') return false;
    return Number(p, e, &other) && p == e;
}

// Holds the state of one read. Read does not reset the counts or the forward list, so each stream
// needs a new object.
class ObjReader {
public:
    ObjReader(FILE* f, const char* fileName, MeshStatus* st)
        : text(f, PLY_RemainingBytes(f), true), name(fileName), status(st)
    {
    }

    bool Read(int* outPoints, POINT_PLY** points, int* outFaces, FACE_PLY** faces, uint8_t* mask)
    {
        *points = nullptr;
        *faces = nullptr;
        std::printf("ReadOBJ\nInput OBJ file : %s\n", name);
        if (!text.Start()) return MeshFail(status, Here(), "%s", text.why());
        // A file's size tells roughly how many records it holds: about 24
        // bytes or more per point line, 16 per face line and 4 per corner.
        ReserveFromSize(&arrays, text.Left(), 24, 16, 4);
        // The range check must come second: a face may name points that stand below it, so nPoints
        // means the whole file only after Statements has reached the end.
        if (!Statements() || !ForwardReferencesInRange()) {
            PLY_FreeOwned(&arrays, nFaces);
            return false;
        }
        Report();
        // The third entry is nonzero only when every vertex had colours; colours stored for some
        // of the points are not announced to HandOverMesh.
        const uint8_t types[5] = {4, 0, static_cast<uint8_t>(Coloured() ? 4 : 0), 0, 0};
        if (!HandOverMesh(&arrays, nPoints, nFaces, types, "OBJ", Here(), outPoints, points, outFaces, faces, mask,
                          status))
            return false;
        std::printf("ReadOBJ completed.\n\n");
        return true;
    }

private:
    // Takes the line where the reader stands at the moment of the call, so errors are reported
    // before moving on to the next line.
    std::string Here() const { return "(ReadOBJ) " + std::string(name) + " line " + std::to_string(text.Line()); }

    bool Coloured() const { return nPoints > 0 && coloured == nPoints; }

    bool Statements()
    {
        for (;;) {
            const int c = text.NextToken();
            if (c == TextInput::kEnd) return true;
            if (c == TextInput::kFailed) return Unreadable();
            // The two statements of nearly every line, without scanning a keyword.
            if (!text.Ready()) return Unreadable();
            const char* p = text.At();
            // The blank after the letter tells "v" from "vt" or "vn". Anything this test turns
            // down, such as a letter at the end of the buffered text, goes through Token below,
            // which is why "v" and "f" are tested again there.
            if ((c == 'v' || c == 'f') && (p[1] == ' ' || p[1] == '\t') && p + 1 < text.Limit()) {
                text.MoveTo(p + 1);
                if (!(c == 'v' ? Vertex() : Face())) return false;
                if (text.Blanks() != TextInput::kEnd) text.EndLine();
                continue;
            }
            const char *b, *e;
            if (!text.Token(&b, &e))
                return text.Failed() ? Unreadable()
                                     : MeshFail(status, Here(), "expected a statement, found %s", text.Quote().c_str());
            bool ok;
            if (Is(b, e, "v")) ok = Vertex();
            else if (Is(b, e, "f")) ok = Face();
            else ok = ReadPast(b, e);
            if (!ok) return false;
            // The statement read its values up to the line end or a comment.
            if (text.Blanks() != TextInput::kEnd) text.EndLine();
        }
    }

    bool ReadPast(const char* b, const char* e)
    {
        for (const auto& s : kStatements) {
            if (!Is(b, e, s.word)) continue;
            // Counts statements, not values: "l 1 2 3" adds one to the lines. The values are
            // skipped without any check.
            ++past[s.kind];
            for (;;) {
                const int c = text.Blanks();
                if (c == TextInput::kFailed) return Unreadable();
                if (c == '\n' || c == '#' || c == TextInput::kEnd) return true;
                if (!text.SkipToken()) return Unreadable();
            }
        }
        // Goes back to the start of the word so that the message quotes it, not what follows.
        text.MoveTo(b);
        return MeshFail(status, Here(), "%s is not an OBJ statement", text.Quote().c_str());
    }

    bool Vertex()
    {
        // Holds x y z, then either w in v[3] or r g b in v[3] to v[5]; which of the two is known
        // only from the final n.
        float v[6];
        int n = 0;
        for (;;) {
            const int c = text.Blanks();
            if (c == TextInput::kFailed) return Unreadable();
            if (c == '\n' || c == '#' || c == TextInput::kEnd) break;
            // Tested before the read, so a seventh value cannot be written past the end of v.
            if (n == 6) return MeshFail(status, Here(), "expected 3, 4 or 6 numbers after \"v\", found more");
            if (!text.Float(&v[n])) return NotANumber("v");
            ++n;
        }
        if (n < 3) return MeshFail(status, Here(), "expected 3 numbers after \"v\", found %d", n);
        if (n == 5) return MeshFail(status, Here(), "expected 3, 4 or 6 numbers after \"v\", found 5");
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(v[k]))
                return MeshFail(status, Here(), "coordinate %c is not a finite number (%g)", "xyz"[k],
                                static_cast<double>(v[k]));
        // Stops before nPoints++ could overflow an int. Resolve relies on the same limit when it
        // narrows an index to 32 bits.
        if (nPoints == INT_MAX) return MeshFail(status, Here(), "more than 2147483647 points");
        const size_t need = static_cast<size_t>(nPoints) + 1;
        if (need > arrays.pointCap && !PLY_GrowPoints(&arrays, need, INT_MAX)) return NoMemory();
        // Taken after any growth, when the slot is sure to exist. The count goes up only here,
        // once the values have been accepted, so relative indices never see a rejected point.
        POINT_PLY& p = arrays.points[nPoints++];
        p.x = v[0];
        p.y = v[1];
        p.z = v[2];
        if (n == 6) {
            p.red = v[3];
            p.green = v[4];
            p.blue = v[5];
            ++coloured;
        } else if (n == 4) {
            ++past[WEIGHT];
        }
        return true;
    }

    bool Face()
    {
        // Asked for even before the first corner, since the face's pointer is computed from
        // arrays.pool also when "f" has no corners at all.
        if (!PLY_PoolRoom(&arrays, 1)) return NoMemory();
        // Kept as an offset, not a pointer, because the pool may move while the corners are added.
        const size_t first = arrays.poolUsed;
        int64_t corners = 0;
        for (;;) {
            const int c = text.Blanks();
            if (c == TextInput::kFailed) return Unreadable();
            if (c == '\n' || c == '#' || c == TextInput::kEnd) break;
            int64_t i;
            if (!Corner(&i)) return false;
            uint32_t index = 0;
            if (!Resolve(i, &index)) return false;
            // Corners beyond what a record holds are checked, not kept.
            if (corners < 255) {
                if (!PLY_PoolRoom(&arrays, 1)) return NoMemory();
                arrays.pool[arrays.poolUsed++] = index;
            }
            // Goes on past 255 so that the test below can tell a full record from one that is too
            // large.
            ++corners;
        }
        if (nFaces == INT_MAX) return MeshFail(status, Here(), "more than 2147483647 faces");
        const size_t need = static_cast<size_t>(nFaces) + 1;
        if (need > arrays.faceCap && !PLY_GrowFaces(&arrays, need, INT_MAX)) return NoMemory();
        FACE_PLY& f = arrays.faces[nFaces++];
        f.pVertex = arrays.pool + first;
        // A face of 255 corners is kept. One of 300 has put 255 indices in the pool: poolUsed
        // returns to first, so the next face reuses that space, and the count of 0 leaves the face
        // to be removed by the last stage.
        if (corners > 255) {
            arrays.poolUsed = first;
            f.nVertex = 0;
        } else {
            f.nVertex = static_cast<uint8_t>(corners);
        }
        return true;
    }

    // The next corner's point index. The common forms (digits, then a blank
    // or a slash and more digits) inline; the rest through the whole token.
    bool Corner(int64_t* index)
    {
        if (!text.Ready()) return Unreadable();
        const char* p = text.At();
        const char* limit = text.Limit();
        const bool negative = *p == '-';
        if (negative) ++p;
        const char* digits = p;
        int64_t v = 0;
        while (ply_ascii::Digit(*p) && p - digits < 18) v = v * 10 + (*p++ - '0');
        // Only a plain index with its end in view is taken here. "7/2/3" stops at the slash and a
        // 19-digit number at its last digit; as text has not moved yet, Peek then sees the token
        // from its beginning.
        if (p != digits && p < limit && (ply_ascii::Space(*p) || *p == '#')) {
            *index = negative ? -v : v;
            text.MoveTo(p);
            return true;
        }
        const char *b, *e;
        if (!text.Peek(&b, &e) || !Reference(b, e, index)) {
            // Peek also fails on a read error, which must be reported as such and not as a
            // malformed corner.
            if (text.Failed()) return Unreadable();
            return MeshFail(status, Here(), "expected a corner (i, i/t, i//n or i/t/n) after \"f\", found %s",
                            text.Quote().c_str());
        }
        text.MoveTo(e);
        return true;
    }

    // The point a corner's index names, from 1, or backwards from the last
    // point read when negative. An index beyond the points read so far may
    // name one that comes later: it is checked once the file has ended.
    bool Resolve(int64_t i, uint32_t* index)
    {
        if (i == 0) return MeshFail(status, Here(), "vertex index 0 (indices count from 1)");
        if (i < 0) {
            // With 5 points read, -1 gives 5 - 1 = 4, the last point, and -5 gives 0; -6 is
            // refused. Relative indices are settled at once, since later points would change their
            // meaning.
            if (-i > nPoints)
                return MeshFail(status, Here(), "relative index %lld reaches before the first point (%d so far)",
                                static_cast<long long>(i), nPoints);
            *index = static_cast<uint32_t>(nPoints + i);
            return true;
        }
        if (i > INT_MAX) return MeshFail(status, Here(), "vertex index %lld is beyond 2147483647", static_cast<long long>(i));
        *index = static_cast<uint32_t>(i - 1);
        // Only a new highest index can be the first one beyond the file's
        // points: keeping those alone names its line.
        if (i > nPoints && i > highestForward) {
            // With 5 points read, corners 9, 7 and 12 store 9 and 12. The 7 is left out because if
            // it is out of range, so is the earlier 9, whose line is the one to report.
            highestForward = i;
            forward.push_back(Forward{text.Line(), i});
        }
        return true;
    }

    bool ForwardReferencesInRange()
    {
        // Entries are in file order with rising indices, so the first that fails is the first bad
        // reference in the file. Its stored line is used because Here() would now give the end of
        // the file.
        for (const Forward& r : forward)
            if (r.index > nPoints)
                return MeshFail(status, "(ReadOBJ) " + std::string(name) + " line " + std::to_string(r.line),
                                "vertex index %lld is beyond the %d points of the file", static_cast<long long>(r.index),
                                nPoints);
        return true;
    }

    void Report() const
    {
        std::printf("Vertex count   : %d\n", nPoints);
        std::printf("Face count     : %d\n", nFaces);
        if (Coloured()) std::printf("Colours        : r g b on every vertex\n");
        else if (coloured) std::printf("Colours        : on %d of %d vertices only, not used\n", coloured, nPoints);
        PrintReadPast(kPast, past, kPastKinds);
    }

    bool NotANumber(const char* statement)
    {
        // A read error comes first, since it can look like a bad value; an overlong token is
        // described by its limit instead of being quoted.
        if (text.Failed()) return Unreadable();
        if (text.LongToken())
            return MeshFail(status, Here(), "expected a number after \"%s\", found a token of more than %zu bytes",
                            statement, TextInput::kLongest);
        return MeshFail(status, Here(), "expected a number after \"%s\", found %s", statement, text.Quote().c_str());
    }

    bool Unreadable() { return MeshFail(status, Here(), "%s", text.why()); }
    bool NoMemory() { return MeshFail(status, Here(), "cannot allocate memory"); }

    struct Forward {
        long long line;
        int64_t index;
    };

    TextInput text;
    const char* name;
    MeshStatus* status;
    // Owned here until HandOverMesh takes over; before that, Read releases it with PLY_FreeOwned.
    PLY_ARRAYS arrays;
    int nPoints = 0, nFaces = 0, coloured = 0;
    long long past[kPastKinds] = {};
    // Highest 1-based index stored in forward; 0 lets the first forward reference in.
    int64_t highestForward = 0;
    std::vector<Forward> forward;
};

} // namespace

bool ReadObjStream(FILE* stream, const char* name, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                   uint8_t* mask, MeshStatus* status)
{
    ObjReader reader(stream, name, status);
    return reader.Read(nPoints, points, nFaces, faces, mask);
}
