#ifndef TORVANE_DRAW_COLOURMAP_H
#define TORVANE_DRAW_COLOURMAP_H

#include <cstdint>

// An 8-bit colour.
struct Rgb8 {
    uint8_t r, g, b;
};

inline bool operator==(const Rgb8& a, const Rgb8& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The perceptually uniform map viridis (van der Walt and Smith 2015) as 256
// entries, dark blue at 0 to yellow at 1: value / range picks entry
// floor(255 * t + 0.5) of the table, t clamped to [0, 1]. A NaN value (no
// error known: a degenerate face, face lists that differ) and a range that
// is not above 0 give kNoValue.
Rgb8 ViridisEntry(int index);  // index clamped to 0 .. 255
Rgb8 ColourOfValue(float value, float range);

// Mid grey: no value.
constexpr Rgb8 kNoValue = {128, 128, 128};

#endif
