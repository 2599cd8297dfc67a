#ifndef TORVANE_DRAW_COLOURBAR_H
#define TORVANE_DRAW_COLOURBAR_H

#include "draw/BitmapFont.h"
#include "draw/MeshColours.h"

// The colour bar of an error mode as a picture made on the processor, so
// that the viewer and off-screen pictures put the same pixels in the window:
// a vertical bar of the colour map, the range's colour at the top and 0 at
// the bottom, framed in white, with its labels ("30 deg" at the top, "0" at
// the bottom) to its left in the project's bitmap font. It stands at the
// right edge of a view of that size, below the top 100 pixels that the
// status text keeps.
struct ColourBar {
    RgbaImage image;  // empty when there is no bar
    int left = 0;     // where the image's top left goes, in pixels from the
    int top = 0;      // view's left and top
};

// No bar for Plain and File, and none when the view is too small to hold it
// (narrower than 160 or lower than 160 pixels).
ColourBar MakeColourBar(ColourMode mode, float range, int viewWidth, int viewHeight);

#endif
