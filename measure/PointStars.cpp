#include "measure/PointStars.h"

#include <algorithm>
#include <atomic>

#include "measure/Parts.h"
#include "support/InParallel.h"

namespace {

// The points' counters lie anywhere in memory (points are numbered as the
// file has them): a face ahead asks for its corners' now, for writing.
void Prefetch(const std::atomic<uint32_t>* fill, const FaceLists& lists, std::size_t k)
{
    for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c) __builtin_prefetch(fill + *c, 1);
}

} // namespace

PointStars StarsOf(const FaceLists& lists, int nPoints, const std::vector<uint32_t>* layout)
{
    const std::size_t points = static_cast<std::size_t>(std::max(0, nPoints)), n = lists.Faces();
    std::vector<std::atomic<uint32_t>> fill(points);
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (k + 8 < end) Prefetch(fill.data(), lists, k + 8);
            if (lists.Corners(k) >= 3)
                for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c) fill[*c].fetch_add(1, std::memory_order_relaxed);
        }
    });
    PointStars s;
    s.range.resize(2 * points);
    uint32_t placed = 0;
    for (std::size_t i = 0; i < points; ++i) {
        // A layout visits the counters anywhere in memory: those 16 ahead
        // are asked for now.
        if (layout && i + 16 < points) {
            const std::size_t ahead = (*layout)[i + 16];
            __builtin_prefetch(&fill[ahead], 1);
            __builtin_prefetch(&s.range[2 * ahead], 1);
        }
        const std::size_t p = layout ? (*layout)[i] : i;
        s.range[2 * p] = placed;
        placed += fill[p].load(std::memory_order_relaxed);
        s.range[2 * p + 1] = placed;
        fill[p].store(s.range[2 * p], std::memory_order_relaxed);
    }
    s.faces.Resize(placed);
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (k + 8 < end) Prefetch(fill.data(), lists, k + 8);
            if (lists.Corners(k) >= 3)
                for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c)
                    s.faces[fill[*c].fetch_add(1, std::memory_order_relaxed)] = static_cast<uint32_t>(k);
        }
    });
    // The threads filled each star in no particular order, though a star
    // that one thread filled alone (most: a thread takes a stretch of the
    // order) is in order already: insertion, which passes over those in
    // one look per face, and stars are a handful of faces.
    InParallelRanges(points, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            uint32_t* star = s.faces.data() + s.range[2 * p];
            const std::size_t n = s.range[2 * p + 1] - s.range[2 * p];
            for (std::size_t i = 1; i < n; ++i) {
                const uint32_t f = star[i];
                std::size_t j = i;
                for (; j > 0 && star[j - 1] > f; --j) star[j] = star[j - 1];
                star[j] = f;
            }
        }
    });
    return s;
}
