#ifndef TORVANE_FILTERS_MEDIANSELECT_H
#define TORVANE_FILTERS_MEDIANSELECT_H

// Which of a face's candidates the mesh median filter of face normals takes.
//
// A candidate is known by its key: the dot product of its normal with the
// face's normal, clamped to [-1, 1], or kNaNKey where the dot is NaN (see
// MedianKey). Its angle is acosf(key): clamping spares rounding past +-1 a NaN
// angle, and a NaN dot (a NaN normal) has the angle NaN, which orders after
// every number and ties with itself.
//
// The candidate list holds n distinct candidates in the filter's order; the
// first `doubled` of them (the edge neighbours of the weighted filter) stand
// twice in a row, so the list has N = n + doubled entries, n >= 1.
//
// The tie rule: the pick is the entry at position N / 2 (from 0) of a stable
// sort of the list by ascending angle, CMeshAdjacent::compare's order. Equal
// angles keep list order, also when different normals share them, so the
// pick is the same on every path. MedianSelectPlain codes the rule; every
// path of the filter takes its pick from MedianSelect, which falls back to
// it wherever different keys might share the pick's angle.
// Both functions return the pick's index among the n distinct candidates.

#include <cstddef>
#include <cstdint>

// Below -1, so that a NaN dot orders after every number, and no dot reaches it.
const float kNaNKey = -1.00000012f;

inline float MedianKey(float dot)
{
    if (dot != dot) return kNaNKey;
    return dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
}

// The rule as it reads: every entry's angle, a stable sort, the middle entry.
// Written to be read first and to check the fast version against.
std::size_t MedianSelectPlain(const float* key, std::size_t n, std::size_t doubled);

// Room for the larger neighbourhoods; reused from face to face.
struct MedianScratch {
    uint64_t* packed = nullptr;
    std::size_t capacity = 0;

    MedianScratch() = default;
    MedianScratch(const MedianScratch&) = delete;
    MedianScratch& operator=(const MedianScratch&) = delete;
    ~MedianScratch();
};

// The same pick as MedianSelectPlain, with one arccosine at most for most
// faces. key must have room for n rounded up to a multiple of 4; the entries
// past n may be overwritten. Memory that cannot be had throws torvane::Error
// ("out of memory").
std::size_t MedianSelect(float* key, std::size_t n, std::size_t doubled, MedianScratch* scratch);

// Whether two different keys may give one angle: false guarantees they do
// not (keys that are equal tie anyway). The fast path asks acosf only where
// this holds.
bool MedianKeysMayTie(float a, float b);

// A window around key k that holds every key sharing its angle:
// MedianKeysMayTie(a, k) implies |a - k| <= MedianTieWindow(k), the difference
// rounded as a float, for every float a. It shrinks to 0 at k = 1.
float MedianTieWindow(float k);

// The largest n that each path of MedianSelect serves, for tests that
// cross their boundaries: counting in lanes (four, or eight where
// EightLanesInUse(), in groups of four entries either way), then scalar
// counting, then an order-statistic search.
const std::size_t kMedianLanesMax = 32;
const std::size_t kMedianCountingMax = 48;

#endif
