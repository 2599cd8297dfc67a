#include "measure/PointStars.h"

#include <algorithm>
#include <atomic>

#include "mesh/InParallel.h"

PointStars StarsOf(const FaceLists& lists, int nPoints)
{
    const std::size_t points = static_cast<std::size_t>(std::max(0, nPoints)), n = lists.Faces();
    std::vector<std::atomic<uint32_t>> fill(points);
    InParallelRanges(n, kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            if (lists.Corners(k) >= 3)
                for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c) fill[*c].fetch_add(1, std::memory_order_relaxed);
    });
    PointStars s;
    s.begin.resize(points + 1);
    s.begin[0] = 0;
    for (std::size_t p = 0; p < points; ++p) {
        s.begin[p + 1] = s.begin[p] + fill[p].load(std::memory_order_relaxed);
        fill[p].store(s.begin[p], std::memory_order_relaxed);
    }
    s.faces.resize(s.begin.back());
    InParallelRanges(n, kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            if (lists.Corners(k) >= 3)
                for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c)
                    s.faces[fill[*c].fetch_add(1, std::memory_order_relaxed)] = static_cast<uint32_t>(k);
    });
    // The threads filled each star in no particular order.
    InParallelRanges(points, kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) std::sort(s.faces.data() + s.begin[p], s.faces.data() + s.begin[p + 1]);
    });
    return s;
}
