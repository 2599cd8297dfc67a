#ifndef TORVANE_BENCH_SUPPORT_PARTSFLAG_H
#define TORVANE_BENCH_SUPPORT_PARTSFLAG_H

// `--parts N` before the benchmark flags: the most parts any work is split
// into for the whole run (support/InParallel.h), 1 for one thread. Runs of
// the same binary with --parts 1 and --parts 8 give the two columns of a
// threads-against-one-thread table.
#include <cstdlib>
#include <cstring>

#include "support/InParallel.h"

namespace benchparts {

// Takes `--parts N` (or `--parts=N`) out of argv; true unless N is not a
// whole number from 1 up.
inline bool TakePartsFlag(int* argc, char** argv)
{
    int out = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--parts") == 0 && i + 1 < *argc)
            value = argv[++i];
        else if (std::strncmp(argv[i], "--parts=", 8) == 0)
            value = argv[i] + 8;
        else {
            argv[out++] = argv[i];
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || n < 1) return false;
        MaxParallelParts() = static_cast<std::size_t>(n);
    }
    *argc = out;
    argv[out] = nullptr;
    return true;
}

} // namespace benchparts

#endif
