#ifndef TORVANE_TESTS_APP_CAPTURE_H
#define TORVANE_TESTS_APP_CAPTURE_H

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Helpers the viewer's in-process tests share: bit-exact comparison of
// flattened mesh values, and what a call writes to std::cout (the viewer
// writes its console texts there).
inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

template <class F>
std::string CoutOf(F f)
{
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    f();
    std::cout.rdbuf(old);
    return captured.str();
}

#endif
