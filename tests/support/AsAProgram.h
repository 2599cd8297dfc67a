#ifndef TORVANE_TESTS_SUPPORT_ASAPROGRAM_H
#define TORVANE_TESTS_SUPPORT_ASAPROGRAM_H

#include <cstdlib>

#include "support/TopLevel.h"

// Runs work() as the top of a program would (RunGuarded) and ends the process
// with the status the program would return: a death test's child then shows
// the message and the status a user sees, 0 when work() returns.
template <class Work>
[[noreturn]] void ExitAsAProgram(Work work)
{
    std::exit(RunGuarded([&] {
        work();
        return 0;
    }));
}

#endif
