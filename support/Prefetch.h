#ifndef TORVANE_SUPPORT_PREFETCH_H
#define TORVANE_SUPPORT_PREFETCH_H

#include <cstddef>

// The filters visit faces and points in a fixed order but reach their
// neighbours' records through index lists, which a file's numbering scatters
// over the whole mesh. Prefetching those cache lines some steps ahead
// overlaps the cache misses that otherwise come one after the other. A hint
// only: nothing is read, so results never change.
inline void Prefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 0, 3);
#else
    (void)p;
#endif
}

// How far ahead the walks over flat index lists ask, in entries.
const std::size_t kPrefetchEntries = 24;

#endif
