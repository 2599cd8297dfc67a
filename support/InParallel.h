#ifndef TORVANE_SUPPORT_INPARALLEL_H
#define TORVANE_SUPPORT_INPARALLEL_H

#include <algorithm>
#include <cstddef>

// Work that splits into independent parts of consecutive items, each part's
// result the same whichever thread computes it, so that a run on threads
// gives exactly what one thread gives.

// A short wait in a loop that watches memory another thread writes.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The most parts any work is split into: 8, or what a test sets (1 runs
// everything on the calling thread).
inline std::size_t& MaxParallelParts()
{
    static std::size_t most = 8;
    return most;
}

// The cores this process may run on (those its affinity allows, where the
// system says), at least one; read once.
std::size_t UsableCores();

// How many parts `items` makes: one per usable core, less the busyCores that
// the caller keeps for other work, up to MaxParallelParts(); none smaller
// than minPerPart items; at least one.
inline std::size_t ParallelParts(std::size_t items, std::size_t minPerPart, std::size_t busyCores = 0)
{
    const std::size_t usable = UsableCores();
    const std::size_t free = usable > busyCores ? usable - busyCores : 1;
    const std::size_t cores = std::max<std::size_t>(1, std::min(MaxParallelParts(), free));
    return std::max<std::size_t>(1, std::min(cores, items / std::max<std::size_t>(1, minPerPart)));
}

// The fewest items of light work (a face's or a point's few loads and a few
// dozen float steps) that a part on a thread takes. Handing out parts costs
// a few microseconds; at 100k faces, parts of this size were measured 10-20%
// faster over a filter pass than one part, the caches notwithstanding.
const std::size_t kLightItemsPerPart = std::size_t(1) << 14;

// Below this many faces, light work over a mesh (a face's normal, a point's
// sum over its ring, a Laplacian step, a record's copy) stays on the calling
// thread: a mesh that small sits in the caches of one core, and other cores
// fetching its records and handing back what they wrote cost more than they
// save. Every stage of one operation decides on the mesh's faces, not on its
// own items: a stage on threads between stages on one thread moves the
// records from core to core and back, slower than either. Measured over
// normal passes, Laplacian and Taubin steps and the vertex stage on 8
// threads against one (shuffled and subdivided meshes): 1.1-2.4x slower at
// 50k and 100k faces, about even at 150k, about twice as fast from 250k.
const std::size_t kLightFacesForThreads = std::size_t(1) << 17;

// ParallelParts for light work over a mesh of meshFaces faces: one part
// below kLightFacesForThreads, else parts of at least kLightItemsPerPart.
inline std::size_t LightParts(std::size_t items, std::size_t meshFaces, std::size_t busyCores = 0)
{
    return meshFaces < kLightFacesForThreads ? 1 : ParallelParts(items, kLightItemsPerPart, busyCores);
}

// The first item of part p of `parts` over `items`.
inline std::size_t PartBegin(std::size_t items, std::size_t parts, std::size_t p)
{
    return static_cast<std::size_t>(static_cast<unsigned long long>(items) * p / parts);
}

// Runs run(context, p) for p = 0 .. parts-1 on the calling thread and the
// workers of one pool kept for the process, and returns when all are done.
// Parts go to whichever thread is free first, in ascending order. When no
// worker can be had (the pool is busy with another caller's work, this is a
// worker, or no thread could be started) the calling thread runs every part.
// A part that throws (a fatal error deep in a filter) is caught on its
// thread; once every part is done the caller throws the first such error.
void RunParts(std::size_t parts, void (*run)(const void* context, std::size_t p), const void* context);

// Starts run(context, p) for p = 0 .. parts-1 on the pool's workers alone and
// returns true, the caller going on meanwhile; FinishParts() then waits for
// them and throws what a part threw, as RunParts does. Returns false, every part run, when no worker can be had. Work that
// the caller splits into parts before FinishParts runs on the caller alone.
bool StartParts(std::size_t parts, void (*run)(const void* context, std::size_t p), const void* context);
void FinishParts();

// Runs work(p) for p = 0 .. parts-1 and returns when all are done, as RunParts.
template <class Work>
void InParallel(std::size_t parts, const Work& work)
{
    if (parts <= 1) {
        if (parts == 1) work(0);
        return;
    }
    RunParts(
        parts, [](const void* context, std::size_t p) { (*static_cast<const Work*>(context))(p); }, &work);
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

// InParallelRanges for light work over a mesh of meshFaces faces:
// work(0, items) on the calling thread below kLightFacesForThreads, else
// parts of at least kLightItemsPerPart.
template <class Work>
void InParallelLight(std::size_t items, std::size_t align, const Work& work, std::size_t meshFaces)
{
    if (meshFaces < kLightFacesForThreads) {
        if (items > 0) work(std::size_t(0), items);
        return;
    }
    InParallelRanges(items, kLightItemsPerPart, align, work);
}

#endif
