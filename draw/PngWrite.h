#ifndef TORVANE_DRAW_PNGWRITE_H
#define TORVANE_DRAW_PNGWRITE_H

#include <cstdio>
#include <string>

// Writes an 8-bit RGB picture (width x height pixels, three bytes each, the
// top row first) as PNG to the stream. False with a reason when libpng
// fails; a failing stream shows in its error flag.
bool WritePng(FILE* out, int width, int height, const unsigned char* rgb, std::string* error);

#endif
