/*
 * Checks the conversion of Latin-1 output to UTF-8 and the decision whether a descriptor is a
 * terminal that takes UTF-8. The conversion is tested by sending bytes through the filter into a
 * string. The decision is tested on a real pseudo-terminal and a pipe while LC_ALL is varied, and
 * the variable is put back afterwards.
 */
#include "app/ConsoleEncoding.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace {

std::string ThroughFilter(const std::string& latin1)
{
    std::ostringstream sink;
    viewer::Utf8FromLatin1 filter(sink.rdbuf());
    std::ostream out(&filter);
    out << latin1 << std::flush;
    return sink.str();
}

TEST(ConsoleEncoding, Latin1BytesBecomeUtf8)
{
    EXPECT_EQ(ThroughFilter("'bas' : d\xE9zoomer\n"), "'bas' : d\xC3\xA9zoomer\n");
    // The literals are split after \xE9 because a hex escape swallows every hex digit that
    // follows, and both 'c' and 'e' are hex digits.
    EXPECT_EQ(ThroughFilter("touche sp\xE9" "ciale '6' non utilis\xE9" "e\n"),
              "touche sp\xC3\xA9" "ciale '6' non utilis\xC3\xA9" "e\n");
    // Every byte: ASCII as it is, the rest as the two-byte form of U+0080..U+00FF.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = ThroughFilter(all);
    ASSERT_EQ(utf8.size(), 127u + 2u * 128u);
    for (int b = 1; b < 256; ++b) {
        // Bytes 1 to 127 take one place each, the later ones two: 0xE9 is 233, so its pair starts
        // at 127 + 2 * 105 = 337.
        const std::size_t at = b < 128 ? b - 1 : 127 + 2 * (b - 128);
        if (b < 128) {
            EXPECT_EQ(static_cast<unsigned char>(utf8[at]), b);
        } else {
            // Joins the payload bits of the pair: C3 A9 gives (3 << 6) | 0x29 = 233.
            const int code = ((static_cast<unsigned char>(utf8[at]) & 0x1F) << 6) |
                             (static_cast<unsigned char>(utf8[at + 1]) & 0x3F);
            EXPECT_EQ(code, b);
            EXPECT_EQ(static_cast<unsigned char>(utf8[at]) & 0xE0, 0xC0);
            EXPECT_EQ(static_cast<unsigned char>(utf8[at + 1]) & 0xC0, 0x80);
        }
    }
}

TEST(ConsoleEncoding, OnlyATerminalWithAUtf8Locale)
{
    const char* saved = getenv("LC_ALL");
    // Copied because setenv below may invalidate the pointer that getenv returned.
    const std::string old = saved ? saved : "";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. The grant
    // and unlock must come before the slave side is opened.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int slave = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);

    // The second and third cases each change one condition of the first: the locale, then the kind
    // of descriptor.
    struct Case {
        int fd;
        const char* locale;
        bool utf8;
    } cases[] = {
        {slave, "C.UTF-8", true},
        {slave, "C", false},
        {pipeFds[1], "C.UTF-8", false},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(viewer::IsUtf8Terminal(c.fd), c.utf8) << c.locale << " on fd " << c.fd;
    }
    if (saved) setenv("LC_ALL", old.c_str(), 1);
    else unsetenv("LC_ALL");
    close(slave);
    close(terminal);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

} // namespace
