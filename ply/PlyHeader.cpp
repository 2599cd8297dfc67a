#include <climits>
#include <cstring>

#include "ply/PlyLayout.h"
#include "ply/readPLY.h"

namespace {

constexpr size_t kTokenBuffer = 512;

enum TokenResult { TOKEN_OK, TOKEN_END_OF_INPUT, TOKEN_TOO_LONG };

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
    char word[kTokenBuffer];
    size_t n = 0;
    while (c != EOF && !IsSpace(c)) {
        if (n == kTokenBuffer - 1) return TOKEN_TOO_LONG;
        word[n++] = static_cast<char>(c);
        c = std::getc(f);
    }
    word[n] = '\0';
    std::memcpy(buf, word, n + 1);
    if (c != EOF) std::ungetc(c, f);
    return TOKEN_OK;
}

// The %d conversion: sign and digits; no digits leaves the count untouched.
// Values beyond the int range saturate (the count checks then refuse them).
void ReadCount(FILE* f, int* count)
{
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
        return;
    }
    long long value = 0;
    while (c >= '0' && c <= '9') {
        if (value <= INT_MAX) value = value * 10 + (c - '0');
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *count = static_cast<int>(value);
}

uint8_t TypeCode(const char* word)
{
    if (!std::strcmp(word, "uchar") || !std::strcmp(word, "uint8")) return 1;
    if (!std::strcmp(word, "uint16")) return 2;
    if (!std::strcmp(word, "int") || !std::strcmp(word, "int32")) return 3;
    if (!std::strcmp(word, "float")) return 4;
    if (!std::strcmp(word, "float64")) return 5;
    return 0;
}

struct GroupRow {
    int extraTokens;
    int values;
    const char* report;
};

const GroupRow kGroups[5] = {
    {7, 3, "\t(x,y,z) coordinates\n"},
    {1, 1, "\tconfidence\n"},
    {7, 3, "\tcolor\n"},
    {4, 2, "\t(u,v)\n"},
    {7, 3, "\t(nx,ny,nz) normals\n"},
};

int SlotOf(const char* name)
{
    if (!std::strcmp(name, "x")) return PLY_SLOT_COORDINATES;
    if (!std::strcmp(name, "confidence")) return PLY_SLOT_CONFIDENCE;
    if (!std::strcmp(name, "red") || !std::strcmp(name, "r")) return PLY_SLOT_COLOR;
    if (!std::strcmp(name, "u")) return PLY_SLOT_TEXTURE;
    if (!std::strcmp(name, "nx")) return PLY_SLOT_NORMALS;
    return -1;
}

PlyScalar DeclaredOr(const char* word, int slot)
{
    const PlyScalar t = PLY_ScalarFromName(word);
    if (t != PLY_SCALAR_NONE) return t;
    return slot == PLY_SLOT_COLOR ? PLY_SCALAR_UINT8 : PLY_SCALAR_FLOAT32;
}

char Reject(const char* line)
{
    std::printf("ScanPlyHeader ERROR : %s\n", line);
    return 0;
}

const char kEndOfInput[] = "Unexpected end of file in the header";
const char kTooLong[] = "Token too long (512 characters or more)";
const char kEarlyEnd[] = "Incomplete header (end_header too early)";

// Reads a token that must exist before "end_header"; prints the rejection
// when it does not.
bool NeedToken(FILE* f, char* buf)
{
    switch (ReadToken(f, buf)) {
    case TOKEN_END_OF_INPUT: Reject(kEndOfInput); return false;
    case TOKEN_TOO_LONG: Reject(kTooLong); return false;
    case TOKEN_OK: break;
    }
    if (!std::strcmp(buf, "end_header")) {
        Reject(kEarlyEnd);
        return false;
    }
    return true;
}

// Reads tokens up to the given word. Meeting "end_header" first stops the
// search and sets *sawEnd (which must then be non-null).
bool SkipUntil(FILE* f, char* buf, const char* word, bool* sawEnd)
{
    for (;;) {
        switch (ReadToken(f, buf)) {
        case TOKEN_END_OF_INPUT: Reject(kEndOfInput); return false;
        case TOKEN_TOO_LONG: Reject(kTooLong); return false;
        case TOKEN_OK: break;
        }
        if (!std::strcmp(buf, word)) return true;
        if (!std::strcmp(buf, "end_header")) {
            if (sawEnd) {
                *sawEnd = true;
                return true;
            }
            Reject(kEarlyEnd);
            return false;
        }
    }
}

// Everything from the face count to "end_header": the face element's
// properties are modelled; later elements and other words are passed over.
bool ScanFaceElement(FILE* f, char* buf, PLY_LAYOUT* layout)
{
    std::vector<PLY_PROPERTY>& props = layout->faceProperties;
    props.clear();
    bool inFace = true;
    bool modelled = true;
    int firstList = -1;
    int namedList = -1;
    for (;;) {
        switch (ReadToken(f, buf)) {
        case TOKEN_END_OF_INPUT: return Reject(kEndOfInput);
        case TOKEN_TOO_LONG: return Reject(kTooLong);
        case TOKEN_OK: break;
        }
        if (!std::strcmp(buf, "end_header")) break;
        if (!std::strcmp(buf, "element")) inFace = false;
        if (!inFace || std::strcmp(buf, "property") != 0) continue;
        if (!NeedToken(f, buf)) return false;
        PLY_PROPERTY p{PLY_SCALAR_NONE, PLY_SCALAR_NONE};
        if (!std::strcmp(buf, "list")) {
            if (!NeedToken(f, buf)) return false;
            p.countType = PLY_ScalarFromName(buf);
            if (!NeedToken(f, buf)) return false;
            p.type = PLY_ScalarFromName(buf);
            if (p.countType == PLY_SCALAR_NONE || p.type == PLY_SCALAR_NONE) modelled = false;
        } else {
            p.type = PLY_ScalarFromName(buf);
            if (p.type == PLY_SCALAR_NONE) modelled = false;
        }
        if (!NeedToken(f, buf)) return false;
        if (p.countType != PLY_SCALAR_NONE) {
            const int here = static_cast<int>(props.size());
            if (firstList < 0) firstList = here;
            if (namedList < 0 && (!std::strcmp(buf, "vertex_indices") || !std::strcmp(buf, "vertex_index")))
                namedList = here;
        }
        props.push_back(p);
    }
    // A list named for the corners wins over an earlier list of another name.
    layout->indexProperty = namedList >= 0 ? namedList : firstList;
    if (!modelled || layout->indexProperty < 0) {
        props.assign(1, PLY_PROPERTY{PLY_SCALAR_UINT32, PLY_SCALAR_UINT8});
        layout->indexProperty = 0;
    }
    return true;
}

} // namespace

char PLY_ScanPlyHeader(FILE* f, int* endian, int* ascii, int* nPoints, int* nFaces, int* nGroups,
                       uint8_t* types, int* positions, PLY_LAYOUT* layout)
{
    PLY_LAYOUT local;
    if (!layout) layout = &local;
    PLY_DefaultLayout(layout);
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

    if (!SkipUntil(f, buf, "vertex", nullptr)) return 0;
    ReadCount(f, nPoints);
    std::printf("Vertex count   : %d\n", *nPoints);
    if (!SkipUntil(f, buf, "property", nullptr)) return 0;
    std::printf("Reading fields :\n");
    *nGroups = 0;

    do {
        if (!NeedToken(f, buf)) return 0;
        char typeWord[kTokenBuffer];
        std::memcpy(typeWord, buf, sizeof typeWord);
        // The name is read as any name: "end_header" here is
        // simply an unknown field.
        r = ReadToken(f, buf);
        if (r == TOKEN_END_OF_INPUT) return Reject(kEndOfInput);
        if (r == TOKEN_TOO_LONG) return Reject(kTooLong);
        const int slot = SlotOf(buf);
        if (slot < 0) {
            std::printf("ScanPlyHeader ERROR : Unknown field (%s)\n", buf);
            return 0;
        }
        types[slot] = TypeCode(typeWord);
        positions[slot] = (*nGroups)++;
        const GroupRow& g = kGroups[slot];
        layout->vertexTypes[slot][0] = DeclaredOr(typeWord, slot);
        for (int t = 0; t < g.extraTokens; ++t) {
            // The last token is the one after the group: "end_header" there
            // ends a header whose vertex element is the last.
            if (t + 1 == g.extraTokens) {
                r = ReadToken(f, buf);
                if (r == TOKEN_END_OF_INPUT) return Reject(kEndOfInput);
                if (r == TOKEN_TOO_LONG) return Reject(kTooLong);
                break;
            }
            if (!NeedToken(f, buf)) return 0;
            // Tokens 1 and 4 after the name are the types of the group's
            // second and third properties.
            if (t % 3 == 1 && t / 3 + 1 < g.values)
                layout->vertexTypes[slot][t / 3 + 1] = DeclaredOr(buf, slot);
        }
        std::printf("%s", g.report);
    } while (!std::strcmp(buf, "property"));

    bool pointCloud = !std::strcmp(buf, "end_header");
    if (!pointCloud && std::strcmp(buf, "element") != 0 && !SkipUntil(f, buf, "element", &pointCloud)) return 0;
    if (pointCloud) {
        *nFaces = 0;
        std::printf("Faces count    : %d\n", *nFaces);
        layout->indexProperty = 0;
        return 1;
    }
    if (!NeedToken(f, buf)) return 0;
    layout->faceElement = buf;
    ReadCount(f, nFaces);
    std::printf("Faces count    : %d\n", *nFaces);
    if (!ScanFaceElement(f, buf, layout)) return 0;
    return 1;
}
