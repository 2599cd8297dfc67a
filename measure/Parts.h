#ifndef TORVANE_MEASURE_PARTS_H
#define TORVANE_MEASURE_PARTS_H

#include <cstddef>

// The fewest items a part on a thread takes in the measures' stages (a
// point's or a face's copy, key, box or sum). Below support's light-work
// size: a measure runs its stages back to back on the same threads, once per
// state, and at 100k faces parts of 16384 left most of the sorts and copies
// on one or three threads. Any size gives the same figures.
const std::size_t kMeasureItemsPerPart = std::size_t(1) << 12;

#endif
