#ifndef TORVANE_FILTERS_KEPTPREFETCH_H
#define TORVANE_FILTERS_KEPTPREFETCH_H

#include <cstddef>

#include "support/InParallel.h"

// A prefetch hint that the optimiser keeps. GCC takes a loop whose only work
// is __builtin_prefetch for a loop without effect and drops it whole (loops
// are assumed to end, and a hint changes nothing it tracks): the walks that
// ask for a neighbour's records ahead over its list then ask for nothing.
// The empty statement that takes the address keeps each hint in place; it
// emits no instruction. Nothing is read, so results never change.
inline void KeptPrefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
    asm("" : : "r"(p));
#else
    (void)p;
#endif
}

// Whether walks over a mesh of meshFaces faces ask ahead: a smaller mesh's
// records sit in the caches (support/InParallel.h), where the hints and the
// list walks that find their addresses cost more than they save (measured
// 1.25x slower in the vertex stage at 100k faces, 1.5x faster at 1M).
inline bool AskAhead(std::size_t meshFaces)
{
    return meshFaces >= kLightFacesForThreads;
}

#endif
