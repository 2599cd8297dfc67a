#include "measure/PointStars.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "measure/Parts.h"
#include "support/InParallel.h"
#include "support/Prefetch.h"

namespace {

// The points' counters lie anywhere in memory (points are numbered as the
// file has them): a face ahead asks for its corners' now, for writing.
void Prefetch(const std::atomic<uint32_t>* fill, const FaceLists& lists, std::size_t k)
{
    for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c) PrefetchForWrite(fill + *c);
}

// The stars counted part by part without atomics: each part of the faces
// counts into its own window of point numbers (from the least to the
// largest it names: narrow where points are numbered along the surface and
// faces taken in a spatial order, at most every point otherwise, so at most
// a part's count per point), the windows' counts become each part's places
// in every star, and each part then lays its faces out there in order, so
// that every star is ascending as it is filled. Measured twice as fast as
// atomic counts into one array at 1M faces, in either numbering.
void StarsByWindows(const FaceLists& lists, std::size_t points, PointStars& s)
{
    const std::size_t n = lists.Faces();
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<uint32_t> low(parts, 0), high(parts, 0);  // a part's window: [low, high)
    InParallel(parts, [&](std::size_t p) {
        uint32_t lo = ~0u, hi = 0;
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k)
            if (lists.Corners(k) >= 3)
                for (const uint32_t* c = lists.Of(k); c != lists.Of(k + 1); ++c) {
                    lo = std::min(lo, *c);
                    hi = std::max(hi, *c);
                }
        low[p] = lo <= hi ? lo : 0;
        high[p] = lo <= hi ? hi + 1 : 0;
    });
    std::vector<std::size_t> at(parts + 1, 0);  // where each part's window starts in counts
    for (std::size_t p = 0; p < parts; ++p) at[p + 1] = at[p] + (high[p] - low[p]);
    UninitializedArray<uint32_t> counts;
    counts.Resize(at[parts]);
    InParallel(parts, [&](std::size_t p) {
        uint32_t* c = counts.data() + at[p];
        const uint32_t lo = low[p];
        std::fill(c, c + (high[p] - lo), 0u);
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k)
            if (lists.Corners(k) >= 3)
                for (const uint32_t* v = lists.Of(k); v != lists.Of(k + 1); ++v) ++c[*v - lo];
    });
    // Each point's star from the windows that hold it, the stars laid out
    // one after the other: sums by part of the points, then offsets, and
    // each window's count becomes its part's first place in the star.
    s.range.resize(2 * points);
    const std::size_t pointParts = ParallelParts(points, kMeasureItemsPerPart);
    std::vector<std::size_t> placed(pointParts + 1, 0);
    InParallel(pointParts, [&](std::size_t q) {
        std::size_t sum = 0;
        for (std::size_t v = PartBegin(points, pointParts, q), end = PartBegin(points, pointParts, q + 1); v < end; ++v)
            for (std::size_t p = 0; p < parts; ++p)
                if (v >= low[p] && v < high[p]) sum += counts[at[p] + (v - low[p])];
        placed[q + 1] = sum;
    });
    for (std::size_t q = 0; q < pointParts; ++q) placed[q + 1] += placed[q];
    if (placed[pointParts] > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    InParallel(pointParts, [&](std::size_t q) {
        std::size_t next = placed[q];
        for (std::size_t v = PartBegin(points, pointParts, q), end = PartBegin(points, pointParts, q + 1); v < end; ++v) {
            s.range[2 * v] = static_cast<uint32_t>(next);
            for (std::size_t p = 0; p < parts; ++p)
                if (v >= low[p] && v < high[p]) {
                    uint32_t& c = counts[at[p] + (v - low[p])];
                    const uint32_t here = c;
                    c = static_cast<uint32_t>(next);
                    next += here;
                }
            s.range[2 * v + 1] = static_cast<uint32_t>(next);
        }
    });
    s.faces.Resize(placed[pointParts]);
    InParallel(parts, [&](std::size_t p) {
        uint32_t* c = counts.data() + at[p];
        const uint32_t lo = low[p];
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k)
            if (lists.Corners(k) >= 3)
                for (const uint32_t* v = lists.Of(k); v != lists.Of(k + 1); ++v) s.faces[c[*v - lo]++] = static_cast<uint32_t>(k);
    });
}

} // namespace

PointStars StarsOf(const FaceLists& lists, int nPoints, const std::vector<uint32_t>* layout)
{
    const std::size_t points = static_cast<std::size_t>(std::max(0, nPoints)), n = lists.Faces();
    if (!layout) {
        PointStars s;
        StarsByWindows(lists, points, s);
        return s;
    }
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
