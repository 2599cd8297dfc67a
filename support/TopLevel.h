#ifndef TORVANE_SUPPORT_TOPLEVEL_H
#define TORVANE_SUPPORT_TOPLEVEL_H

#include <cstdio>
#include <iostream>
#include <new>

#include "support/Error.h"

// The top of every program: runs body() and returns what it returns. A
// torvane::Error that reaches here is printed as the readers always printed
// it, after what standard output holds so far (a report or trace written
// there comes first, also when both streams go to one file):
// "Error: <context> : <detail>" on standard error, and the status is 1.
// A std::bad_alloc ends the same way, as "Error: (torvane) : out of memory".
template <class Body>
int RunGuarded(Body body)
{
    try {
        return body();
    } catch (const torvane::Error& e) {
        std::cout.flush();
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s : %s\n", e.Context().c_str(), e.Detail().c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        // Memory that a structure of the standard library could not have:
        // the same line and status as the checked allocations give.
        std::cout.flush();
        std::fflush(stdout);
        std::fprintf(stderr, "Error: (torvane) : out of memory\n");
        return 1;
    }
}

#endif
