#ifndef TORVANE_DRAW_BITMAPFONT_H
#define TORVANE_DRAW_BITMAPFONT_H

#include <cstdint>
#include <string>
#include <vector>

#include "draw/ColourMap.h"

// A small bitmap font of the project's own, for the labels that the viewer
// and off-screen pictures must draw alike (the pictures have no window
// system fonts). Glyphs are 5 x 7 cells, 6 cells apart, each cell a
// square of scale x scale pixels. It holds the digits, '.', '-', '+', ' '
// and the lower-case letters; any other character draws as a blank cell.

// The size in pixels of text drawn at that scale.
int TextWidth(const std::string& text, int scale);
int TextHeight(int scale);

// An RGBA picture, the top row first, four bytes a pixel; alpha 0 where
// nothing is drawn.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Paints the text's lit cells in colour (alpha 255) with the top left of its
// first cell at (x, y); cells outside the image are left out.
void PaintText(RgbaImage* image, int x, int y, const std::string& text, int scale, Rgb8 colour);

#endif
