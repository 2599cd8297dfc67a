/*
 * Decides the format of a mesh from the first bytes of a file, with the size and the name to help.
 * The tests run in a fixed order and the first match returns, so moving one changes the answers.
 * Words are passed between the helpers as half-open ranges [b, e) into the head, which needs no
 * terminating zero. Two of them steer the choice: the very first word, and the first one past '#'
 * lines.
 */
#include "formats/MeshKind.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool StartsWith(const char* head, size_t n, const char* magic, size_t m)
{
    return n >= m && std::memcmp(head, magic, m) == 0;
}

// The suffix must be given in lower case: only the name's letters are folded.
bool EndsWithNoCase(const char* name, const char* suffix)
{
    const size_t n = std::strlen(name), m = std::strlen(suffix);
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i) {
        char c = name[n - m + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Bytes from 0x80 up pass, so UTF-8 in a comment or a name still counts as text.
bool Text(const char* head, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c < 0x20 && !Space(static_cast<char>(c))) return false;
        if (c == 0x7F) return false;
    }
    return true;
}

// The first word from i on, past white space: [*b, *e).
void Word(const char* head, size_t n, size_t i, size_t* b, size_t* e)
{
    while (i < n && Space(head[i])) ++i;
    *b = i;
    while (i < n && !Space(head[i])) ++i;
    *e = i;
}

bool WordIs(const char* head, size_t b, size_t e, const char* word)
{
    return e - b == std::strlen(word) && std::memcmp(head + b, word, e - b) == 0;
}

// The word must be in lower case letters: setting bit 0x20 turns 'S' (0x53) into 's' (0x73) and
// leaves 's' as it is.
bool WordIsNoCase(const char* head, size_t b, size_t e, const char* word)
{
    if (e - b != std::strlen(word)) return false;
    for (size_t i = b; i < e; ++i)
        if ((head[i] | 0x20) != word[i - b]) return false;
    return true;
}

// The first word past blank lines and lines that start with '#': [*b, *e),
// empty when there is none in the bytes.
void FirstStatement(const char* head, size_t n, size_t* b, size_t* e)
{
    size_t i = 0;
    for (;;) {
        while (i < n && Space(head[i])) ++i;
        if (i < n && head[i] == '#') {
            while (i < n && head[i] != '\n') ++i;
            // The newline is left for the white space loop, and another comment line may follow
            // it.
            continue;
        }
        break;
    }
    Word(head, n, i, b, e);
}

// OFF and its prefixed forms: [ST][C][N][4][n]OFF.
bool OffWord(const char* head, size_t b, size_t e)
{
    // The length is tested first, so that e - 3 cannot lie before b.
    if (e - b < 3 || e - b > 10 || std::memcmp(head + e - 3, "OFF", 3) != 0) return false;
    // strchr also finds a zero byte (the string's own end), so the caller tests for text before it
    // asks here.
    for (size_t i = b; i + 3 < e; ++i)
        if (!std::strchr("STCN4n", head[i])) return false;
    return true;
}

bool ObjStatement(const char* head, size_t b, size_t e)
{
    static const char* const kWords[] = {"v", "vt", "vn", "vp", "f", "o", "g", "s", "l", "p", "mg", "usemtl", "mtllib"};
    for (const char* w : kWords)
        if (WordIs(head, b, e, w)) return true;
    return false;
}

// Tries every offset, inside longer words too; a word cut off by the end of the n bytes is not
// found.
bool ContainsNoCase(const char* head, size_t n, const char* word)
{
    const size_t m = std::strlen(word);
    for (size_t i = 0; i + m <= n; ++i)
        if (WordIsNoCase(head, i, i + m, word)) return true;
    return false;
}

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t Little32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

// Example for binary STL: 684 bytes with the count 12 at byte 80 match, since (684 - 84) / 50 =
// 12. A size of -1 never passes that test, so a piped binary STL is known only by a ".stl" name on
// bytes that are not text.
MeshGuess GuessMeshKind(const char* head, size_t n, long long size, const char* name)
{
    if (n == 0) return {MeshKind::NotMesh, "it is empty"};
    size_t b, e;
    Word(head, n, 0, &b, &e);
    if (WordIs(head, b, e, "ply")) return {MeshKind::Ply, nullptr};

    // The lengths are stored because a signature may hold a zero byte, where strlen would stop.
    // The xz literal is in two pieces so that the 7 is not taken into the hex escape.
    static const struct {
        const char* magic;
        size_t length;
        const char* what;
    } kOthers[] = {
        {"\x89PNG\r\n\x1a\n", 8, "it looks like a PNG image"},
        {"\xFF\xD8\xFF", 3, "it looks like a JPEG image"},
        {"GIF87a", 6, "it looks like a GIF image"},
        {"GIF89a", 6, "it looks like a GIF image"},
        {"\x1F\x8B", 2, "it looks like gzip-compressed data"},
        {"\xFD" "7zXZ\0", 6, "it looks like xz-compressed data"},
        {"\x28\xB5\x2F\xFD", 4, "it looks like zstd-compressed data"},
        {"PK\x03\x04", 4, "it looks like a zip archive"},
        {"PK\x05\x06", 4, "it looks like a zip archive"},
        {"%PDF-", 5, "it looks like a PDF document"},
    };
    for (const auto& o : kOthers)
        if (StartsWith(head, n, o.magic, o.length)) return {MeshKind::NotMesh, o.what};

    // A binary STL's header is free text, "solid" included: its size and
    // count tell it apart.
    if (size >= 84 && n >= 84 && (size - 84) % 50 == 0 &&
        Little32(reinterpret_cast<const unsigned char*>(head) + 80) == static_cast<uint64_t>((size - 84) / 50))
        return {MeshKind::StlBinary, nullptr};

    const bool text = Text(head, n);
    size_t sb, se;
    FirstStatement(head, n, &sb, &se);
    if (text && OffWord(head, sb, se)) return {MeshKind::Off, nullptr};
    const bool solid = text && WordIsNoCase(head, b, e, "solid");
    // The search starts after the first word. When a long title pushes "facet" out of the head,
    // only the ".stl" name below still makes it ASCII STL.
    if (solid && (ContainsNoCase(head + e, n - e, "facet") || ContainsNoCase(head + e, n - e, "endsolid")))
        return {MeshKind::StlAscii, nullptr};
    // Text under a ".stl" name that does not start with "solid" matches neither case and goes on
    // to the OBJ tests.
    if (EndsWithNoCase(name, ".stl")) {
        if (solid) return {MeshKind::StlAscii, nullptr};
        if (!text) return {MeshKind::StlBinary, nullptr};
    }
    if (EndsWithNoCase(name, ".obj")) return {MeshKind::Obj, nullptr};
    // sb == se means no statement was found, as when a block of comments fills the whole head; the
    // '#' then decides.
    if (text && (ObjStatement(head, sb, se) || (sb == se && std::memchr(head, '#', n))))
        return {MeshKind::Obj, nullptr};
    if (text) return {MeshKind::NotMesh, "it looks like text"};
    return {MeshKind::NotMesh, "it looks like binary data"};
}
