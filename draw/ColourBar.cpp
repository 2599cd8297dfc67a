/*
 * Sizes a transparent image to hold the wider label, the gap and the framed bar, paints the bar
 * row by row, then sets both labels flush right against the gap. The image is placed from the
 * view's right edge, so a longer label moves its left side and leaves the bar where it is.
 */
#include "draw/ColourBar.h"

#include <algorithm>

namespace {

const int kTextBand = 100;  // the status text's, at the top
const int kMargin = 10;
const int kBarWidth = 16;
const int kScale = 2;
const int kGap = 6;  // between the labels and the bar
const Rgb8 kWhite = {255, 255, 255};

} // namespace

ColourBar MakeColourBar(ColourMode mode, float range, int viewWidth, int viewHeight)
{
    ColourBar bar;
    if (mode != ColourMode::Angle && mode != ColourMode::Distance) return bar;
    if (viewWidth < 160 || viewHeight < 160) return bar;

    const std::string top = RangeLabel(mode, range), bottom = "0";
    const int labels = std::max(TextWidth(top, kScale), TextWidth(bottom, kScale));
    // The 160-pixel minimum above leaves at least 160 - 100 - 20 = 40 rows here, so the height is
    // never negative.
    const int barHeight = std::min(256, viewHeight - kTextBand - 2 * kMargin);
    RgbaImage& image = bar.image;
    image.width = labels + kGap + kBarWidth + 2;  // the frame's columns
    image.height = barHeight + 2;
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    bar.left = viewWidth - kMargin - image.width;
    bar.top = kTextBand + kMargin;

    const int x0 = labels + kGap;
    auto put = [&](int x, int y, Rgb8 c) {
        uint8_t* p = &image.rgba[4 * (static_cast<size_t>(y) * image.width + x)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    };
    for (int y = 0; y < image.height; ++y) {
        // Row 1 is the range's colour, the last row inside the frame 0's.
        const int inside = y - 1;
        const bool frame = y == 0 || y == image.height - 1;
        // Rounds to the nearest entry: 256 rows take one each, 255 down to 0; of 40 rows, the
        // second takes (255 * 38 + 19) / 39 = 248.
        const Rgb8 c = ViridisEntry((255 * (barHeight - 1 - inside) + (barHeight - 1) / 2) / std::max(1, barHeight - 1));
        for (int x = x0; x < image.width; ++x) {
            const bool edge = frame || x == x0 || x == image.width - 1;
            put(x, y, edge ? kWhite : c);
        }
    }
    const int textHeight = TextHeight(kScale);
    PaintText(&image, labels - TextWidth(top, kScale), 0, top, kScale, kWhite);
    PaintText(&image, labels - TextWidth(bottom, kScale), image.height - textHeight, bottom, kScale, kWhite);
    return bar;
}
