#ifndef TORVANE_FORMATS_TEXTINPUT_H
#define TORVANE_FORMATS_TEXTINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ply/PlyAscii.h"
#include "ply/PlyInput.h"

// The text of a line-based mesh format (OBJ, OFF, ASCII STL) as it streams
// in, token by token, with the line count for messages. Memory stays bounded
// whatever the input: the buffer is PlyInput's block, and a token longer than
// kLongest bytes is refused rather than gathered.
//
// Blanks are the bytes isspace takes in the C locale but the line feed, which
// ends a line ("\r\n" is a blank and a line end). With continuation on (OBJ),
// a backslash right before a line end joins the two lines. A '#' begins a
// comment that runs to the line end, also right after a token.
class TextInput {
public:
    static constexpr size_t kLongest = 512;
    // What Blanks finds besides a token's first byte.
    static constexpr int kEnd = -1;     // the input ended
    static constexpr int kFailed = -2;  // it could not be read (why())

    // remaining: bytes the stream still holds, or -1 when it cannot tell.
    TextInput(FILE* f, long long remaining, bool continuation);

    // The first block; false when memory cannot be had (why()).
    bool Start();

    // Passes over blanks (and joined line ends). Returns the byte there:
    // '\n' at a line end, '#' at a comment, a token's first byte, or kEnd /
    // kFailed.
    inline int Blanks();
    // At a line end or a comment: passes over the rest of the line and its
    // line feed.
    inline void EndLine();
    // Blanks, then comments and empty lines: the first byte of the next token
    // or kEnd / kFailed.
    int NextToken();

    // The token at the current byte (Blanks found one): [*b, *e), valid until
    // the next call. False, with the position kept, when it is longer than
    // kLongest.
    bool Token(const char** b, const char** e);
    // Token without passing over it.
    bool Peek(const char** b, const char** e);
    // Passes over the token at the current byte, whatever its length.
    bool SkipToken();

    // The token at the current byte as a float, as strtof reads it; false,
    // with the position kept, when it is not one or is longer than kLongest.
    inline bool Float(float* out);
    // The token as a decimal integer with an optional sign; false, with the
    // position kept, when it is not one or has more than 18 digits.
    inline bool Integer(int64_t* out);

    // The token at the current byte for messages: its first 40 bytes at
    // most, quoted, with bytes outside printable ASCII as escapes.
    std::string Quote();
    // Whether the token at the current byte is longer than kLongest.
    bool LongToken();

    long long Line() const { return line_; }
    const char* why() const { return in_.why; }
    bool Failed() const { return in_.failed; }
    // Bytes known to be left, or -1 when unknown.
    long long Left() const { return in_.Left(); }
    // The bytes from the current one on, for a reader's own fast path:
    // Ready makes the next kLook bytes available (fewer only at the end of the
    // input; false when it cannot be read), At and Limit bound them, MoveTo
    // passes over what the reader took, up to Limit.
    bool Ready() { return Look(); }
    const char* At() const { return in_.p; }
    const char* Limit() const { return in_.end; }
    void MoveTo(const char* p) { in_.p = p; }
    // Whether the byte ends a token.
    bool Delimiter(const char* q) const
    {
        if (ply_ascii::Space(*q) || *q == '#') return true;
        return continuation_ && q[0] == '\\' && (q[1] == '\n' || (q[1] == '\r' && q[2] == '\n'));
    }

private:
    // Bytes a token's scan may look at: the longest token, a delimiter and a
    // joined line end.
    static constexpr size_t kLook = kLongest + 8;
    bool Look() { return static_cast<size_t>(in_.end - in_.p) >= kLook || in_.eof || in_.Fill(kLook); }
    int BlanksSlow();
    void EndLineSlow();
    bool FloatSlow(float* out);
    bool IntegerSlow(int64_t* out);

    PlyInput in_;
    bool continuation_;
    long long line_ = 1;
};

inline int TextInput::Blanks()
{
    // The common case inline: spaces and tabs, then a byte that is neither
    // a line end's carriage return nor a backslash.
    const char* p = in_.p;
    while (*p == ' ' || *p == '\t') ++p;
    if (p < in_.end && *p != '\r' && *p != '\\' && *p != '\v' && *p != '\f') {
        in_.p = p;
        return static_cast<unsigned char>(*p);
    }
    // Only blanks lie before p; the sentinel blank may have taken it one past the end.
    in_.p = p < in_.end ? p : in_.end;
    return BlanksSlow();
}

inline void TextInput::EndLine()
{
    if (in_.p < in_.end && *in_.p == '\n') {
        ++in_.p;
        ++line_;
        return;
    }
    EndLineSlow();
}

inline bool TextInput::Integer(int64_t* out)
{
    // The common token inline: at most 18 digits ending in a blank.
    if (Look()) {
        const char* p = in_.p;
        const bool negative = *p == '-';
        if (negative) ++p;
        const char* digits = p;
        int64_t v = 0;
        while (ply_ascii::Digit(*p) && p - digits < 18) v = v * 10 + (*p++ - '0');
        if (p != digits && p < in_.end && (ply_ascii::Space(*p) || *p == '#')) {
            *out = negative ? -v : v;
            in_.p = p;
            return true;
        }
    }
    return IntegerSlow(out);
}

inline bool TextInput::Float(float* out)
{
    // The common token, inline: one that from_chars takes whole, ending in a blank.
    if (Look()) {
        const char* p = in_.p;
        float f;
        const std::from_chars_result r = std::from_chars(p, in_.end, f);
        if (r.ec == std::errc() && r.ptr < in_.end && (ply_ascii::Space(*r.ptr) || *r.ptr == '#') &&
            static_cast<size_t>(r.ptr - p) <= kLongest) {
            *out = f;
            in_.p = r.ptr;
            return true;
        }
    }
    return FloatSlow(out);
}

#endif
