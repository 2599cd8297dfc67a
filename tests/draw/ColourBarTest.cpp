// The colour bar and the bitmap font its labels are drawn in.
#include <gtest/gtest.h>

#include <string>

#include "draw/BitmapFont.h"
#include "draw/ColourBar.h"

namespace {

Rgb8 At(const RgbaImage& image, int x, int y)
{
    const uint8_t* p = &image.rgba[4 * (static_cast<size_t>(y) * image.width + x)];
    return {p[0], p[1], p[2]};
}

bool Painted(const RgbaImage& image, int x, int y)
{
    return image.rgba[4 * (static_cast<size_t>(y) * image.width + x) + 3] == 255;
}

// The glyph as rows of '#' and '.', read back from the picture at scale 1.
std::string Shape(const RgbaImage& image, int x0)
{
    std::string rows;
    for (int y = 0; y < 7; ++y) {
        for (int x = x0; x < x0 + 5; ++x) rows += Painted(image, x, y) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

TEST(BitmapFont, GlyphsArePaintedWhereTheyBelong)
{
    RgbaImage image{20, 9, std::vector<uint8_t>(20 * 9 * 4, 0)};
    const Rgb8 red = {255, 0, 0};
    PaintText(&image, 1, 0, "1-", 1, red);
    EXPECT_EQ(Shape(image, 1),
              "..#..\n"
              ".##..\n"
              "..#..\n"
              "..#..\n"
              "..#..\n"
              "..#..\n"
              ".###.\n");
    EXPECT_EQ(Shape(image, 7),
              ".....\n"
              ".....\n"
              ".....\n"
              "#####\n"
              ".....\n"
              ".....\n"
              ".....\n");
    EXPECT_EQ(At(image, 3, 0), red);
    // Nothing left of the text, in the gap between the glyphs, or below them.
    for (int y = 0; y < 9; ++y) {
        EXPECT_FALSE(Painted(image, 0, y));
        EXPECT_FALSE(Painted(image, 6, y));
    }
    for (int x = 0; x < 20; ++x) EXPECT_FALSE(Painted(image, x, 7));

    // Scale 2: each cell a 2 x 2 square; cut at the picture's edges.
    RgbaImage big{9, 9, std::vector<uint8_t>(9 * 9 * 4, 0)};
    PaintText(&big, -2, 0, "1", 2, red);
    EXPECT_TRUE(Painted(big, 2, 0) && Painted(big, 3, 1));
    EXPECT_FALSE(Painted(big, 4, 0));
    EXPECT_TRUE(Painted(big, 0, 2));  // the stroke left of the top, moved 2 left

    EXPECT_EQ(TextWidth("30 deg", 2), (6 * 6 - 1) * 2);
    EXPECT_EQ(TextWidth("", 2), 0);
    EXPECT_EQ(TextHeight(2), 14);
}

TEST(BitmapFont, UnknownCharactersAreBlankCells)
{
    RgbaImage image{12, 7, std::vector<uint8_t>(12 * 7 * 4, 0)};
    PaintText(&image, 0, 0, "#A", 1, {255, 255, 255});
    for (size_t i = 3; i < image.rgba.size(); i += 4) EXPECT_EQ(image.rgba[i], 0);
}

TEST(ColourBar, TheMapFromRangeAtTheTopToZeroAtTheBottom)
{
    const ColourBar bar = MakeColourBar(ColourMode::Angle, 30.0f, 800, 600);
    const RgbaImage& im = bar.image;
    ASSERT_FALSE(im.rgba.empty());
    // At the right edge, below the status text's 100 pixels.
    EXPECT_EQ(bar.left + im.width, 790);
    EXPECT_EQ(bar.top, 110);
    EXPECT_EQ(im.height, 256 + 2);
    const int x = im.width - 9;  // inside the bar
    const Rgb8 white = {255, 255, 255};
    EXPECT_EQ(At(im, x, 0), white);
    EXPECT_EQ(At(im, x, im.height - 1), white);
    EXPECT_EQ(At(im, im.width - 1, 100), white);
    EXPECT_EQ(At(im, x, 1), ViridisEntry(255));
    EXPECT_EQ(At(im, x, im.height - 2), ViridisEntry(0));
    // 256 rows inside: one entry each, from the top one down.
    for (int row = 0; row < 256; ++row) EXPECT_EQ(At(im, x, 1 + row), ViridisEntry(255 - row)) << row;

    // The labels, left of the bar: "30 deg" across the top, "0" at the bottom.
    const int labels = im.width - 16 - 2 - 6;
    EXPECT_EQ(labels, TextWidth("30 deg", 2));
    int top = 0, bottom = 0, gap = 0;
    for (int y = 0; y < im.height; ++y)
        for (int xx = 0; xx < labels; ++xx)
            if (Painted(im, xx, y)) (y < 14 ? top : y >= im.height - 14 ? bottom : gap) += 1;
    EXPECT_GT(top, 40);
    EXPECT_GT(bottom, 10);
    EXPECT_EQ(gap, 0);
    // "0" stands right-aligned: nothing of it at the far left.
    for (int y = im.height - 14; y < im.height; ++y) EXPECT_FALSE(Painted(im, 0, y));
}

TEST(ColourBar, ShorterInALowViewAndNoneWhereItCannotStand)
{
    const ColourBar low = MakeColourBar(ColourMode::Distance, 0.3f, 400, 300);
    EXPECT_EQ(low.image.height, 300 - 100 - 20 + 2);
    EXPECT_EQ(low.left + low.image.width, 390);
    EXPECT_EQ(At(low.image, low.image.width - 9, 1), ViridisEntry(255));
    EXPECT_EQ(At(low.image, low.image.width - 9, low.image.height - 2), ViridisEntry(0));
    // Another range, another top label: the images differ in the label only.
    const ColourBar other = MakeColourBar(ColourMode::Distance, 1.0f, 400, 300);
    EXPECT_NE(other.image.rgba, low.image.rgba);

    for (const ColourBar& none : {MakeColourBar(ColourMode::Plain, 30.0f, 800, 600),
                                  MakeColourBar(ColourMode::File, 30.0f, 800, 600),
                                  MakeColourBar(ColourMode::Angle, 30.0f, 159, 600),
                                  MakeColourBar(ColourMode::Angle, 30.0f, 800, 159)})
        EXPECT_TRUE(none.image.rgba.empty());
}

} // namespace
