/*
 * Reads the text header of a PLY stream word by word, reports it on standard output and turns it
 * into counts, group positions and type codes, plus a PLY_LAYOUT of the data section.
 * PLY_ScanPlyHeader takes the first three words itself, then a Scanner collects elements and
 * properties up to end_header. Point properties are sorted into groups as they arrive, but the
 * layout is built at the end, once the vertex and face elements are settled. A rejected header
 * returns 0, possibly with some outputs already written.
 */
#include <climits>
#include <cstring>
#include <string>

#include "ply/PlyInternal.h"

namespace {

// Includes the terminating zero, so the longest accepted word has 511 characters.
constexpr size_t kTokenBuffer = 512;

enum TokenResult { TOKEN_OK, TOKEN_END_OF_INPUT, TOKEN_TOO_LONG };

// Takes the int that getc returns, so EOF can be passed and is not a space. The range from tab to
// carriage return also covers line feed, vertical tab and form feed.
bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The words of a %s conversion, with its buffer of 512 bytes; a longer word is
// refused rather than cut. On end of input the buffer keeps its last word, as
// a failed conversion leaves it.
TokenResult ReadToken(FILE* f, char* buf)
{
    int c;
    do c = std::getc(f);
    while (c != EOF && IsSpace(c));
    if (c == EOF) return TOKEN_END_OF_INPUT;
    // The word is built apart from buf, so buf changes only when a whole word has been read.
    char word[kTokenBuffer];
    size_t n = 0;
    while (c != EOF && !IsSpace(c)) {
        if (n == kTokenBuffer - 1) return TOKEN_TOO_LONG;
        word[n++] = static_cast<char>(c);
        c = std::getc(f);
    }
    word[n] = '\0';
    std::memcpy(buf, word, n + 1);
    // The separator goes back to the stream. Without this an empty comment line would lose its
    // line end here and SkipLine would swallow the following line; it also leaves the line end
    // after end_header unread.
    if (c != EOF) std::ungetc(c, f);
    return TOKEN_OK;
}

// The rest of a comment or obj_info line, whatever its words.
void SkipLine(FILE* f)
{
    int c;
    do c = std::getc(f);
    while (c != EOF && c != '\n');
}

// A count as the %d conversion starts it: sign and digits; no digits leaves
// it unread. The digits are kept whole for messages; the value saturates.
struct Count {
    bool read = false;
    int64_t value = 0;
    std::string text;
};

// The skipped space may include line ends. For "element foo" followed by a property line, the p is
// put back, the count stays unread and the scan goes on with "property". For "12abc" the count is
// 12 and "abc" is left as the next word.
Count ReadCount(FILE* f)
{
    Count count;
    int c;
    do c = std::getc(f);
    while (c != EOF && IsSpace(c));
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    if (c < '0' || c > '9') {
        if (c != EOF) std::ungetc(c, f);
        return count;
    }
    count.read = true;
    if (negative) count.text = "-";
    int64_t value = 0;
    bool started = false;
    while (c >= '0' && c <= '9') {
        // The bound leaves room for one more digit, so the multiplication cannot overflow. Once
        // the value is INT64_MAX it fails this test for each further digit and stays there, and
        // its negation still fits.
        if (value <= INT64_MAX / 10 - 9) value = value * 10 + (c - '0');
        else value = INT64_MAX;
        // Leading zeros carry nothing; 64 digits say all a message needs.
        if ((started || c != '0') && count.text.size() < 64) count.text += static_cast<char>(c);
        started = started || c != '0';
        c = std::getc(f);
    }
    // Only zeros were read, and the loop kept none of them. A count that was read therefore never
    // has an empty text: "000" gives "0" and "007" gives "7".
    if (!started) count.text += '0';
    if (c != EOF) std::ungetc(c, f);
    count.value = negative ? -value : value;
    return count;
}

// Clamps a count for the caller's int; the unclamped value still reaches the layout, where
// PLY_CheckCounts can refuse it.
int Saturated(int64_t v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The code stored in types[slot], taken from the property that begins the group. Words other than
// these spellings give 0; the type of each single member is kept separately in
// layout->vertexTypes.
uint8_t TypeCode(const char* word)
{
    if (!std::strcmp(word, "uchar") || !std::strcmp(word, "uint8")) return 1;
    if (!std::strcmp(word, "uint16")) return 2;
    if (!std::strcmp(word, "int") || !std::strcmp(word, "int32")) return 3;
    if (!std::strcmp(word, "float")) return 4;
    if (!std::strcmp(word, "float64")) return 5;
    return 0;
}

// Indexed by slot, in the same order as the slot numbers in MemberOf.
const char* const kReports[5] = {"\t(x,y,z) coordinates\n", "\tconfidence\n", "\tcolor\n", "\t(u,v)\n",
                                 "\t(nx,ny,nz) normals\n"};

// The group member a point property's name stands for; false for every
// other name.
bool MemberOf(const std::string& name, int* slot, int* member)
{
    // Several names share a member, so "red" and "r" in one header count as the same member seen
    // twice, which begins the color group again.
    static const struct {
        const char* name;
        int slot, member;
    } kNames[] = {
        {"x", 0, 0},         {"y", 0, 1},         {"z", 0, 2},         {"confidence", 1, 0},
        {"red", 2, 0},       {"green", 2, 1},     {"blue", 2, 2},      {"r", 2, 0},
        {"g", 2, 1},         {"b", 2, 2},         {"u", 3, 0},         {"v", 3, 1},
        {"s", 3, 0},         {"t", 3, 1},         {"texture_u", 3, 0}, {"texture_v", 3, 1},
        {"nx", 4, 0},        {"ny", 4, 1},        {"nz", 4, 2},
    };
    for (const auto& n : kNames)
        if (name == n.name) {
            *slot = n.slot;
            *member = n.member;
            return true;
        }
    return false;
}

PlyScalar DeclaredOr(const char* word, int slot)
{
    const PlyScalar t = PLY_ScalarFromName(word);
    if (t != PLY_SCALAR_NONE) return t;
    return slot == PLY_SLOT_COLOR ? PLY_SCALAR_UINT8 : PLY_SCALAR_FLOAT32;
}

// The 0 also serves as false in the functions that return bool, so a caller can print and fail in
// one statement.
char Reject(const char* line)
{
    std::printf("ScanPlyHeader ERROR : %s\n", line);
    return 0;
}

const char kEndOfInput[] = "Unexpected end of file in the header";
const char kTooLong[] = "Token too long (512 characters or more)";
const char kEarlyEnd[] = "Incomplete header (end_header too early)";

// One declared property as the header spells it.
struct Declared {
    std::string typeWord;  // the scalar's type, or a list's item type
    std::string countWord; // empty for a scalar
    std::string name;
};

struct Element {
    std::string name;
    Count count;
    std::vector<Declared> properties;
};

class Scanner {
public:
    Scanner(FILE* file, int* points, int* faces, int* groups, uint8_t* t, int* p, PLY_LAYOUT* l)
        : f(file), nPoints(points), nFaces(faces), nGroups(groups), types(t), positions(p), layout(l)
    {
    }

    // The loop ends at end_header or at the first failure, end of input included. The element
    // being declared is closed before the next one is added, because EndElement works on current.
    char Run()
    {
        for (;;) {
            if (!Next()) return 0;
            if (!std::strcmp(buf, "end_header")) return Finish();
            if (!std::strcmp(buf, "comment") || !std::strcmp(buf, "obj_info")) {
                SkipLine(f);
            } else if (!std::strcmp(buf, "element")) {
                if (!EndElement() || !NeedToken()) return 0;
                elements.push_back(Element{buf, ReadCount(f), {}});
                if (!StartElement()) return 0;
            } else if (!std::strcmp(buf, "property")) {
                if (!Property()) return 0;
            }
            // Any other word is passed over, as the scan always has.
        }
    }

private:
    bool Next()
    {
        switch (ReadToken(f, buf)) {
        case TOKEN_END_OF_INPUT: return Reject(kEndOfInput);
        case TOKEN_TOO_LONG: return Reject(kTooLong);
        case TOKEN_OK: break;
        }
        return true;
    }

    // A token that must exist before "end_header".
    bool NeedToken()
    {
        if (!Next()) return false;
        if (!std::strcmp(buf, "end_header")) return Reject(kEarlyEnd);
        return true;
    }

    // False again once the points are closed, because EndElement resets current. A second element
    // named "vertex" never matches either, as vertex keeps the first one's index.
    bool InVertex() const { return vertex >= 0 && current == vertex; }

    bool StartElement()
    {
        current = static_cast<int>(elements.size()) - 1;
        const Element& e = elements.back();
        // Only the first element of each name is taken; a later one of the same name is modelled
        // like any other element. A count that could not be read leaves the caller's value in
        // place.
        if (vertex < 0 && e.name == "vertex") {
            vertex = current;
            if (e.count.read) *nPoints = Saturated(e.count.value);
            std::printf("Vertex count   : %d\n", *nPoints);
        } else if (face < 0 && e.name == "face") {
            face = current;
            // A face element declared before the points is reported later, by EndElement, so the
            // face count is printed after the point fields in both orders.
            if (vertexDone) return PrintFaces();
        }
        return true;
    }

    bool Property()
    {
        Declared d;
        if (!NeedToken()) return false;
        // In "property list uchar int vertex_indices" the count type is uchar, the item type int.
        // In "property float x" the word just read is already the type. Each word is copied out of
        // buf before the next read overwrites it.
        if (!std::strcmp(buf, "list")) {
            if (!NeedToken()) return false;
            d.countWord = buf;
            if (!NeedToken()) return false;
        }
        d.typeWord = buf;
        // The name is read as any name: "end_header" there is simply an
        // unknown field of the points.
        if (!Next()) return false;
        if (!std::strcmp(buf, "end_header")) {
            if (!InVertex()) return Reject(kEarlyEnd);
            std::printf("ScanPlyHeader ERROR : Unknown field (%s)\n", buf);
            return false;
        }
        d.name = buf;
        if (current < 0) return true;  // before any element: belongs to nothing
        elements[static_cast<size_t>(current)].properties.push_back(d);
        if (InVertex()) return PointProperty(elements[static_cast<size_t>(current)].properties.size() - 1);
        return true;
    }

    // Reports a point property as the header declares it: the group it
    // begins, or an ignored property.
    bool PointProperty(size_t index)
    {
        const Declared& d = elements[static_cast<size_t>(vertex)].properties[index];
        if (index == 0) {
            std::printf("Reading fields :\n");
            *nGroups = 0;
        }
        int slot, member;
        // A list is ignored even when its name is that of a group member.
        if (!d.countWord.empty() || !MemberOf(d.name, &slot, &member)) {
            std::printf("\t(%.64s) ignored\n", d.name.c_str());
            return true;
        }
        Occurrence& o = groups[slot];
        // A member already seen begins the group again: the later occurrence
        // takes the position, the earlier one is read and dropped.
        if (!o.begun || o.property[member] >= 0) {
            // Clears all three members, so the repeated group must be complete by itself: x y z x
            // y z is accepted, while x y z x fails in EndElement with y missing.
            o = Occurrence();
            o.begun = true;
            types[slot] = TypeCode(d.typeWord.c_str());
            // The position is the rank in which groups begin. For x y z nx ny nz red green blue,
            // slot 0 gets 0, slot 4 gets 1, slot 2 gets 2 and nGroups ends at 3. A group begun
            // again takes a new number, and its old one stays counted. Slots that never begin keep
            // the caller's values.
            positions[slot] = (*nGroups)++;
            std::printf("%s", kReports[slot]);
        }
        o.property[member] = static_cast<int>(index);
        return true;
    }

    // Ends the element being declared: the points' groups must be whole.
    bool EndElement()
    {
        // Does nothing for other elements or when the points are already closed, so Finish can
        // call it whatever element came last.
        if (!InVertex()) return true;
        current = -1;
        vertexDone = true;
        const Element& e = elements[static_cast<size_t>(vertex)];
        if (e.properties.empty()) return Reject(kEarlyEnd);
        for (int slot = 0; slot < 5; ++slot) {
            const Occurrence& o = groups[slot];
            if (!o.begun) continue;
            // PointLayout later uses these entries as indices without testing them, so a -1 must
            // not get past this loop.
            for (int m = 0; m < kPlyGroups[slot].members; ++m)
                if (o.property[m] < 0) {
                    std::printf("ScanPlyHeader ERROR : Incomplete group %s : property %s missing\n",
                                kPlyGroups[slot].label, kPlyGroups[slot].names[m]);
                    return false;
                }
        }
        if (face >= 0) return PrintFaces();
        return true;
    }

    // Returns true in every case, so that callers can end with it.
    bool PrintFaces()
    {
        const Element& e = elements[static_cast<size_t>(face)];
        if (e.count.read) *nFaces = Saturated(e.count.value);
        std::printf("Faces count    : %d\n", *nFaces);
        facesPrinted = true;
        return true;
    }

    char Finish()
    {
        if (vertex < 0) return Reject(kEarlyEnd);
        if (!EndElement()) return 0;
        // With no element named "face", the one declared right after the points takes its place:
        // vertex then strips gives face 1, while edge then vertex gives none.
        if (face < 0 && vertex + 1 < static_cast<int>(elements.size())) face = vertex + 1;
        if (face < 0) {
            // A point cloud: no polygons at all.
            *nFaces = 0;
            std::printf("Faces count    : %d\n", *nFaces);
        } else if (!facesPrinted) {
            // Reached only for an element chosen by place, since one named "face" has been
            // reported by now.
            PrintFaces();
        }
        return Model() ? 1 : 0;
    }

    // The layout of the whole data section from what was declared.
    bool Model()
    {
        layout->elements.clear();
        layout->vertexElement = vertex;
        layout->faceElementIndex = face;
        for (size_t e = 0; e < elements.size(); ++e) {
            const Element& el = elements[e];
            const bool isVertex = static_cast<int>(e) == vertex, isFace = static_cast<int>(e) == face;
            // The points and faces can fall back on the caller's counts; any other element has no
            // such value, and its rows could not be passed over.
            if (!isVertex && !isFace && !el.count.read) {
                std::printf("ScanPlyHeader ERROR : No count for element %.64s\n", el.name.c_str());
                return false;
            }
            PLY_ELEMENT out;
            out.name = el.name;
            out.count = el.count.value;
            // An empty text marks a count that was not read; PLY_CheckCounts then uses the
            // caller's value.
            out.countText = el.count.read ? el.count.text : std::string();
            for (const Declared& d : el.properties) {
                PLY_PROPERTY p{PLY_ScalarFromName(d.typeWord.c_str()), PLY_SCALAR_NONE};
                p.name = d.name;
                if (!d.countWord.empty()) p.countType = PLY_ScalarFromName(d.countWord.c_str());
                out.properties.push_back(p);
            }
            // Has to come before the type check below. It gives group members an offset and a
            // usable type, so an unknown type word on x is accepted as float, while the same word
            // on an ignored property is refused.
            if (isVertex) PointLayout(&out);
            if (isFace) FaceLayout(out);
            // Elements read past need every type to know how far to go.
            if (!isFace)
                for (size_t k = 0; k < out.properties.size(); ++k) {
                    const PLY_PROPERTY& p = out.properties[k];
                    if (p.offset != PLY_DROPPED) continue;
                    const Declared& d = el.properties[k];
                    // The item type is tested first; the count type matters only for a list, where
                    // countWord is not empty.
                    const char* bad = p.type == PLY_SCALAR_NONE ? d.typeWord.c_str()
                                      : !d.countWord.empty() && p.countType == PLY_SCALAR_NONE ? d.countWord.c_str()
                                                                                                : nullptr;
                    if (bad) {
                        std::printf("ScanPlyHeader ERROR : Unknown type (%.64s) of property %.64s in element %.64s\n",
                                    bad, d.name.c_str(), el.name.c_str());
                        return false;
                    }
                }
            layout->elements.push_back(out);
        }
        // FaceLayout has not run, so the -1 set by PLY_ScanPlyHeader is replaced here.
        if (face < 0) layout->indexProperty = 0;
        return true;
    }

    // Group members land in their fields, as their declared type or, for a
    // word outside the table, the group's traditional one.
    void PointLayout(PLY_ELEMENT* out)
    {
        const Element& el = elements[static_cast<size_t>(vertex)];
        for (int slot = 0; slot < 5; ++slot) {
            const Occurrence& o = groups[slot];
            if (!o.begun) continue;
            for (int m = 0; m < kPlyGroups[slot].members; ++m) {
                const size_t k = static_cast<size_t>(o.property[m]);
                const PlyScalar t = DeclaredOr(el.properties[k].typeWord.c_str(), slot);
                // Types are kept per member, so x may be a float and y a double in the same group.
                layout->vertexTypes[slot][m] = t;
                out->properties[k].type = t;
                // The cast holds offsets up to 127, so the group fields have to start within that
                // distance. An offset other than PLY_DROPPED marks the property as stored.
                out->properties[k].offset = static_cast<int8_t>(kPlyGroups[slot].offsets[m]);
            }
        }
    }

    // The face element's properties are modelled with the one list that
    // holds the corners.
    void FaceLayout(const PLY_ELEMENT& out)
    {
        layout->faceElement = out.name;
        std::vector<PLY_PROPERTY>& props = layout->faceProperties;
        // A copy, so the replacement further down leaves the element's own properties as declared.
        props = out.properties;
        bool modelled = true;
        int firstList = -1, namedList = -1;
        for (size_t k = 0; k < props.size(); ++k) {
            const PLY_PROPERTY& p = props[k];
            if (p.type == PLY_SCALAR_NONE) modelled = false;
            const Declared& d = elements[static_cast<size_t>(face)].properties[k];
            if (d.countWord.empty()) continue;
            if (p.countType == PLY_SCALAR_NONE) modelled = false;
            const int here = static_cast<int>(k);
            if (firstList < 0) firstList = here;
            if (namedList < 0 && (p.name == "vertex_indices" || p.name == "vertex_index")) namedList = here;
        }
        // A list named for the corners wins over an earlier list of another name.
        layout->indexProperty = namedList >= 0 ? namedList : firstList;
        if (!modelled || layout->indexProperty < 0) {
            // One unknown type, or no list at all, replaces the whole row by a single list with a
            // uint8 count and uint32 corners. A binary triangle then takes 1 + 3 * 4 = 13 bytes.
            props.assign(1, PLY_PROPERTY{PLY_SCALAR_UINT32, PLY_SCALAR_UINT8});
            layout->indexProperty = 0;
        }
    }

    // Where the members of one group were last seen, as indices into the vertex properties; -1 is
    // not seen. Groups with fewer than three members leave the rest at -1, which EndElement does
    // not test.
    struct Occurrence {
        bool begun = false;
        int property[3] = {-1, -1, -1};
    };

    FILE* f;
    int* nPoints;
    int* nFaces;
    int* nGroups;
    uint8_t* types;
    int* positions;
    PLY_LAYOUT* layout;
    char buf[kTokenBuffer] = "";
    std::vector<Element> elements;
    Occurrence groups[5];
    // Indices into elements, -1 while there is none; pointers would not survive push_back, which
    // may move the elements.
    int current = -1, vertex = -1, face = -1;
    bool vertexDone = false, facesPrinted = false;
};

} // namespace

// Returns 1 when the header is accepted and 0 otherwise. The output pointers are written without a
// test, except layout, which may be null when the caller has no use for it.
char PLY_ScanPlyHeader(FILE* f, int* endian, int* ascii, int* nPoints, int* nFaces, int* nGroups,
                       uint8_t* types, int* positions, PLY_LAYOUT* layout)
{
    PLY_LAYOUT local;
    if (!layout) layout = &local;
    PLY_DefaultLayout(layout);
    // Stays -1 until Model sets the index of the corner list.
    layout->indexProperty = -1;

    char buf[kTokenBuffer] = "";
    TokenResult r = ReadToken(f, buf);
    if (r == TOKEN_TOO_LONG) return Reject(kTooLong);
    if (r != TOKEN_OK || std::strcmp(buf, "ply") != 0) return Reject("Invalid input file");
    r = ReadToken(f, buf);
    if (r == TOKEN_TOO_LONG) return Reject(kTooLong);
    if (r != TOKEN_OK || std::strcmp(buf, "format") != 0)
        return Reject("Invalid input file (line 2 must contains format)");
    r = ReadToken(f, buf);
    if (r == TOKEN_TOO_LONG) return Reject(kTooLong);
    // 0 and 1 are the values PLY_which_endian returns, so file and machine order can be compared
    // directly; ASCII gets 2, which matches neither.
    if (r == TOKEN_OK && !std::strcmp(buf, "binary_big_endian")) {
        *endian = 0;
        *ascii = 0;
        std::printf("File format    : binary & big-endian\n");
    } else if (r == TOKEN_OK && !std::strcmp(buf, "binary_little_endian")) {
        *endian = 1;
        *ascii = 0;
        std::printf("File format    : binary & little-endian\n");
    } else if (r == TOKEN_OK && !std::strcmp(buf, "ascii")) {
        *endian = 2;
        *ascii = 1;
        std::printf("File format    : ASCII\n");
    } else {
        return Reject("Unknown file format");
    }
    // The version word after the format name has not been read; Run passes over it like any word
    // it does not know.
    Scanner scanner(f, nPoints, nFaces, nGroups, types, positions, layout);
    return scanner.Run();
}
