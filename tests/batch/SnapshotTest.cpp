// Off-screen pictures: what they show, and that they follow the view options.
#include "batch/Snapshot.h"

#include <png.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::ReadFile;
using batchtest::RunBatch;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // Pixels lie row by row without padding, three bytes each: (400, 300) in an 800 wide picture
    // starts at byte 3 * (300 * 800 + 400) = 721200. The cast makes the sum size_t before it is
    // multiplied. There is no range check, so callers check the size first.
    const unsigned char* At(int x, int y) const { return rgb.data() + 3 * (static_cast<size_t>(y) * width + x); }
    // One channel above 8 is enough, so (0, 0, 9) is lit and (8, 8, 8) still counts as black.
    bool Lit(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] > 8 || p[1] > 8 || p[2] > 8;
    }
};

// Failures are recorded without stopping the test, because a function that returns a value cannot
// use ASSERT. If the file cannot be opened, the picture comes back as 0 by 0 with no pixels.
Picture ReadPng(const std::string& path)
{
    Picture pic;
    png_image image = {};
    // libpng refuses the structure unless the version is set and the rest starts as zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return pic;
    }
    // Reading the header fills in the file's own format, so the wanted one is set after it. It
    // must also come before PNG_IMAGE_SIZE, which depends on it: 800 x 600 in RGB needs 1440000
    // bytes.
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) ADD_FAILURE() << image.message;
    return pic;
}

class SnapshotProgram : public batchtest::CubeFileTest {
protected:
    SnapshotProgram() : CubeFileTest(6) {}

    // The picture of the working copy after the arguments.
    Picture Shot(std::vector<std::string> args)
    {
        // Each shot writes to the same path, which is fine because the pixels are read into memory
        // before the next run replaces the file.
        const std::string png = dir.Path("shot.png");
        args.insert(args.begin(), {cube, "-q", "--snapshot", png});
        const batchtest::RunResult r = RunBatch(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return ReadPng(png);
    }
};

TEST_F(SnapshotProgram, TheMeshLitInTheMiddleOnBlack)
{
    const Picture pic = Shot({});
    // These must be ASSERTs: after a failed read the pixel checks below would run past an empty
    // buffer.
    ASSERT_EQ(pic.width, 800);
    ASSERT_EQ(pic.height, 600);
    // The cube's front side faces the eye at distance 3: a lit square around
    // the centre, black at the borders.
    for (int dy = -40; dy <= 40; dy += 20)
        for (int dx = -40; dx <= 40; dx += 20) EXPECT_TRUE(pic.Lit(400 + dx, 300 + dy)) << dx << "," << dy;
    // The top and bottom rows are sampled at 16 columns, 0 to 750.
    for (int x = 0; x < 800; x += 50) {
        EXPECT_FALSE(pic.Lit(x, 0));
        EXPECT_FALSE(pic.Lit(x, 599));
    }
    EXPECT_FALSE(pic.Lit(0, 300));
    EXPECT_FALSE(pic.Lit(799, 300));
}

TEST_F(SnapshotProgram, ViewOptionsChangeThePicture)
{
    const Picture plain = Shot({"--noise", "0.02"});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool same;
    };
    // Every case repeats the noise of the plain picture, so a difference comes from the added
    // option alone. The first case proves that equal arguments give equal pixels; without that,
    // the expected differences would mean nothing.
    const Case cases[] = {
        {"again", {"--noise", "0.02"}, true},
        {"face normals", {"--noise", "0.02", "--flat"}, false},
        {"turned", {"--noise", "0.02", "--spin", "30", "0"}, false},
        {"turned the other way", {"--noise", "0.02", "--spin", "0", "30"}, false},
        {"smoothed", {"--noise", "0.02", "--median", "1"}, false},
    };
    for (const Case& c : cases) {
        const Picture pic = Shot(c.args);
        EXPECT_EQ(pic.rgb == plain.rgb, c.same) << c.name;
    }
    const Picture small = Shot({"--size", "200x100"});
    EXPECT_EQ(small.width, 200);
    EXPECT_EQ(small.height, 100);
    EXPECT_TRUE(small.Lit(100, 50));
    EXPECT_FALSE(small.Lit(0, 0));
}

TEST_F(SnapshotProgram, OriginalAndWorkingCopy)
{
    const std::string working = dir.Path("w.png"), original = dir.Path("o.png"), noisy = dir.Path("n.png");
    ASSERT_EQ(RunBatch({cube, "-q", "--snapshot", working, "--snapshot-original", original}).status, 0);
    // Whole files are compared, not pixels, so this also relies on equal pictures being encoded to
    // equal bytes.
    EXPECT_EQ(ReadFile(working), ReadFile(original));
    // Noise changes the working copy's picture only.
    const std::string before = ReadFile(original);
    // This run overwrites the original's picture, which is why its earlier bytes were read first.
    ASSERT_EQ(RunBatch({cube, "-q", "--noise", "0.05", "--snapshot", noisy, "--snapshot-original", original}).status,
              0);
    EXPECT_EQ(ReadFile(original), before);
    EXPECT_NE(ReadFile(noisy), before);
}

TEST(Snapshot, AnEmptyMeshIsABlackPicture)
{
    const CMesh empty;
    SnapshotView view;
    view.width = 64;
    view.height = 48;
    std::vector<unsigned char> rgb;
    std::string error;
    // The renderer is called directly here, with no program run and no PNG in between.
    ASSERT_TRUE(RenderSnapshot(empty, view, &rgb, &error)) << error;
    ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
    // ASSERT stops at the first byte that is not black instead of reporting up to 9216 failures.
    for (unsigned char c : rgb) ASSERT_EQ(c, 0);
}

} // namespace
