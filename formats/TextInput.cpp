/*
 * Splits a streamed text into tokens, one buffered block at a time, and counts the lines passed. A
 * reader calls Start, moves to a token with Blanks or NextToken, then takes it with Token, Float,
 * Integer or SkipToken. The inline calls handle the common bytes and fall back on the Slow methods
 * here, which also refill the buffer. They all share in_.p as the position; a refused token leaves
 * it in place, so the same token can be tried another way or quoted in a message.
 */
#include "formats/TextInput.h"

#include <cstdio>
#include <cstring>

#include "ply/PlyNumber.h"

namespace {

bool Blank(char c) { return c != '\n' && ply_ascii::Space(c); }

} // namespace

TextInput::TextInput(FILE* f, long long remaining, bool continuation) : in_(f, remaining), continuation_(continuation)
{
}

bool TextInput::Start() { return in_.Start(); }

int TextInput::BlanksSlow()
{
    for (;;) {
        const char* p = in_.p;
        // The sentinel after the valid bytes is a blank too; the '\0' after
        // it stops the loop.
        while (Blank(*p)) ++p;
        // p may stand one past in_.end after crossing the sentinel, so the position is set back to
        // end before the refill.
        if (p >= in_.end) {
            in_.p = in_.end;
            if (in_.eof) return kEnd;
            if (!in_.Refill(in_.end)) return kFailed;
            continue;
        }
        in_.p = p;
        if (*p != '\\' || !continuation_) return static_cast<unsigned char>(*p);
        // A backslash may join this line to the next: look at what follows.
        if (in_.end - p < 3 && !in_.eof) {
            if (!in_.Fill(3)) return kFailed;
            continue;
        }
        if (p[1] == '\n') {
            in_.p = p + 2;
        } else if (p[1] == '\r' && p[2] == '\n') {
            in_.p = p + 3;
        } else {
            return '\\';
        }
        // A joined line end still counts, so that messages give the line of the file.
        ++line_;
    }
}

void TextInput::EndLineSlow()
{
    for (;;) {
        const void* nl = std::memchr(in_.p, '\n', static_cast<size_t>(in_.end - in_.p));
        if (nl) {
            in_.p = static_cast<const char*>(nl) + 1;
            ++line_;
            return;
        }
        in_.p = in_.end;
        if (in_.eof || !in_.Refill(in_.end)) return;
    }
}

int TextInput::NextToken()
{
    for (;;) {
        const int c = Blanks();
        if (c != '\n' && c != '#') return c;
        EndLine();
    }
}

bool TextInput::Peek(const char** b, const char** e)
{
    if (!Look()) return false;
    const char* p = in_.p;
    // One byte beyond kLongest is enough to tell: a token of 512 bytes stops at q - p = 512 and
    // passes, one of 513 is refused.
    const char* limit = in_.end - p > static_cast<long>(kLongest) ? p + kLongest + 1 : in_.end;
    const char* q = p;
    while (q < limit && !Delimiter(q)) ++q;
    if (static_cast<size_t>(q - p) > kLongest) return false;
    *b = p;
    *e = q;
    return true;
}

bool TextInput::Token(const char** b, const char** e)
{
    if (!Peek(b, e)) return false;
    in_.p = *e;
    return true;
}

bool TextInput::SkipToken()
{
    for (;;) {
        if (!Look()) return false;
        const char* q = in_.p;
        while (q < in_.end && !Delimiter(q)) ++q;
        in_.p = q;
        // Reaching in_.end without a delimiter means the token may go on in the next block, unless
        // the input is over.
        if (q < in_.end || in_.eof) return true;
    }
}

bool TextInput::FloatSlow(float* out)
{
    const char *b, *e;
    if (!Peek(&b, &e) || !PLY_ScanFloat(b, e, out)) return false;
    in_.p = e;
    return true;
}

bool TextInput::IntegerSlow(int64_t* out)
{
    const char *b, *e;
    if (!Peek(&b, &e)) return false;
    const char* p = b;
    const bool negative = p < e && *p == '-';
    if (p < e && (*p == '-' || *p == '+')) ++p;
    // A lone sign leaves no digits. Eighteen digits reach at most 999999999999999999, which
    // int64_t holds, so the sum below cannot overflow.
    if (p == e || e - p > 18) return false;
    int64_t v = 0;
    for (; p < e; ++p) {
        if (!ply_ascii::Digit(*p)) return false;
        v = v * 10 + (*p - '0');
    }
    *out = negative ? -v : v;
    in_.p = e;
    return true;
}

bool TextInput::LongToken()
{
    const char *b, *e;
    // Peek also fails when the input cannot be read, which says nothing about the token's length.
    return !Peek(&b, &e) && !in_.failed;
}

std::string TextInput::Quote()
{
    const char *b, *e;
    bool cut = false;
    if (!Peek(&b, &e)) {
        // Too long (or unreadable): its first bytes only.
        b = in_.p;
        e = in_.end - b > 40 ? b + 40 : in_.end;
        cut = true;
    } else if (e - b > 40) {
        e = b + 40;
        cut = true;
    }
    // Bytes that are not printable ASCII are written as escapes: a message
    // about a damaged file stays one readable line.
    std::string q = "\"";
    for (const char* p = b; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            q += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            q += esc;
        }
    }
    if (cut) q += "...";
    return q + "\"";
}
