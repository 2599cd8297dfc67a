/*
 * Converts console output on its way to the terminal: single characters and blocks both end up in
 * xsputn, which writes to the wrapped buffer. The codeset test borrows the user's locale for a
 * moment and then puts the old one back.
 */
#include "app/ConsoleEncoding.h"

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>

namespace viewer {

Utf8FromLatin1::int_type Utf8FromLatin1::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize Utf8FromLatin1::xsputn(const char* s, std::streamsize n)
{
    for (std::streamsize i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (traits_type::eq_int_type(sink_->sputc(static_cast<char>(b)), traits_type::eof())) return i;
            continue;
        }
        // The top two bits go into the first byte and the low six into the second: 0xE9 gives 0xC3
        // 0xA9. The count returned on failure is of input bytes, so a pair counts as one.
        const char two[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
        if (sink_->sputn(two, 2) != 2) return i;
    }
    return n;
}

int Utf8FromLatin1::sync()
{
    return sink_->pubsync();
}

bool IsUtf8Terminal(int fd)
{
    if (isatty(fd) != 1) return false;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

void UseTerminalEncoding()
{
    // Never destroyed: the streams are flushed at exit, after every static.
    if (IsUtf8Terminal(STDOUT_FILENO)) std::cout.rdbuf(new Utf8FromLatin1(std::cout.rdbuf()));
    if (IsUtf8Terminal(STDERR_FILENO)) std::cerr.rdbuf(new Utf8FromLatin1(std::cerr.rdbuf()));
}

} // namespace viewer
