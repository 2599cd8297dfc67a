#ifndef TORVANE_SUPPORT_PREFETCH_H
#define TORVANE_SUPPORT_PREFETCH_H

#include <cstddef>

#include "support/InParallel.h"

// The filters visit faces and points in a fixed order but reach their
// neighbours' records through index lists, which a file's numbering scatters
// over the whole mesh. Prefetching those cache lines some steps ahead
// overlaps the cache misses that otherwise come one after the other. A hint
// only: nothing is read, so results never change.
//
// GCC takes a loop whose only work is __builtin_prefetch for a loop without
// effect and drops it whole (loops are assumed to end, and a hint changes
// nothing it tracks): a walk that asks for a neighbour's records ahead over
// its list would then ask for nothing. The empty statement that takes the
// address keeps each hint in place; it emits no instruction.
inline void Prefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 0, 3);
    asm("" : : "r"(p));
#else
    (void)p;
#endif
}

// The same hint for a line that is about to be written.
inline void PrefetchForWrite(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1, 3);
    asm("" : : "r"(p));
#else
    (void)p;
#endif
}

// How far ahead the walks over flat index lists ask, in entries.
const std::size_t kPrefetchEntries = 24;

// Whether walks over a mesh of meshFaces faces ask ahead: a smaller mesh's
// records sit in the caches (support/InParallel.h), where the hints and the
// list walks that find their addresses cost more than they save (measured
// 1.25x slower in the vertex stage at 100k faces, 1.5x faster at 1M; the
// point normals 1.3-1.5x slower at 100k, up to 1.3x faster at 1M and 3M).
inline bool AskAhead(std::size_t meshFaces)
{
    return meshFaces >= kLightFacesForThreads;
}

#endif
