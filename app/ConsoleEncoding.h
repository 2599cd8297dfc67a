#ifndef TORVANE_APP_CONSOLEENCODING_H
#define TORVANE_APP_CONSOLEENCODING_H

#include <streambuf>

// The viewer's console texts are Latin-1 bytes. A terminal whose locale
// speaks UTF-8 would show their accented letters as noise, so for such a
// terminal they are written in UTF-8; a file or a pipe still gets the bytes.
namespace viewer {

// Passes every byte to the sink, a Latin-1 byte of 0x80 and above as its
// two-byte UTF-8 form. Unbuffered: each write reaches the sink at once, in
// order with whatever else writes to it. Flushing flushes the sink.
class Utf8FromLatin1 : public std::streambuf {
public:
    explicit Utf8FromLatin1(std::streambuf* sink) : sink_(sink) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streambuf* sink_;
};

// True when the descriptor is a terminal and the user's locale (LC_ALL,
// LC_CTYPE, LANG) names the UTF-8 codeset. Leaves the program's locale as it
// was.
bool IsUtf8Terminal(int fd);

// Puts a Utf8FromLatin1 in front of std::cout and std::cerr, each when its
// descriptor is such a terminal. Call once, before anything is written.
void UseTerminalEncoding();

} // namespace viewer

#endif
