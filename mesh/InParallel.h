#ifndef TORVANE_MESH_INPARALLEL_H
#define TORVANE_MESH_INPARALLEL_H

#include <algorithm>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Work that splits into independent parts of consecutive items, each part's
// result the same whichever thread computes it, so that a run on threads
// gives exactly what one thread gives.

// The most parts any work is split into: 8, or what a test sets (1 runs
// everything on the calling thread).
inline std::size_t& MaxParallelParts()
{
    static std::size_t most = 8;
    return most;
}

// How many parts `items` makes: one per core up to MaxParallelParts(), none
// smaller than minPerPart items (starting a thread costs about as much as a
// few thousand items), and at least one.
inline std::size_t ParallelParts(std::size_t items, std::size_t minPerPart)
{
    const std::size_t cores =
        std::max<std::size_t>(1, std::min<std::size_t>(MaxParallelParts(), std::thread::hardware_concurrency()));
    return std::max<std::size_t>(1, std::min(cores, items / std::max<std::size_t>(1, minPerPart)));
}

// The first item of part p of `parts` over `items`.
inline std::size_t PartBegin(std::size_t items, std::size_t parts, std::size_t p)
{
    return static_cast<std::size_t>(static_cast<unsigned long long>(items) * p / parts);
}

// Runs work(p) for p = 0 .. parts-1 and returns when all are done; part 0 on
// the calling thread. A thread that cannot be had leaves its part to the caller.
template <class Work>
void InParallel(std::size_t parts, const Work& work)
{
    std::vector<std::thread> threads;
    std::size_t p = 1;
    try {
        threads.reserve(parts);
        for (; p < parts; ++p) threads.emplace_back(work, p);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t q = p; q < parts; ++q) work(q);
    work(0);
    for (std::thread& t : threads) t.join();
}

// Runs work(begin, end) over parts of [0, items) on threads, as InParallel;
// every boundary between parts is a multiple of align, so that code that
// takes its items in groups sees the same groups.
template <class Work>
void InParallelRanges(std::size_t items, std::size_t minPerPart, std::size_t align, const Work& work)
{
    const std::size_t parts = ParallelParts(items, minPerPart);
    InParallel(parts, [&](std::size_t p) {
        const std::size_t begin = p == 0 ? 0 : PartBegin(items, parts, p) / align * align;
        const std::size_t end = p + 1 == parts ? items : PartBegin(items, parts, p + 1) / align * align;
        if (begin < end) work(begin, end);
    });
}

#endif
