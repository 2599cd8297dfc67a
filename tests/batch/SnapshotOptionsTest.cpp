// The picture options of torvane-batch: the colour modes and the zoom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/BatchOptions.h"

namespace {

// ok is the parser's return value. Tests that expect success assert it before reading options, and
// print error when it is false.
struct Parsed {
    bool ok;
    BatchOptions options;
    std::string error;
};

// Takes the list by value because it puts the program name in front, as argv[0]; the cases list
// only what follows it.
Parsed Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "torvane-batch");
    Parsed p;
    // args.data() is taken after the insert, which may move the elements. No null pointer follows
    // the last entry, unlike in main's argv, so the count is the only bound the parser has.
    p.ok = ParseBatchArgs(static_cast<int>(args.size()), args.data(), &p.options, &p.error);
    return p;
}

TEST(SnapshotOptions, ColourModesRangesAndZoomAreKept)
{
    struct Case {
        std::vector<const char*> args;
        const char* colour;
        float range;
        float zoom;
    };
    // Covers both spellings, "--colour angle" and "--colour=distance", and options placed before
    // --snapshot. Without the option, colour stays empty, the range 0 and the zoom 1. The last two
    // rows are the ends of the zoom's range, 0.01 and 100, which are both accepted.
    const Case cases[] = {
        {{"in.ply", "--snapshot", "a.png"}, "", 0.0f, 1.0f},
        {{"in.ply", "--snapshot", "a.png", "--colour", "angle"}, "angle", 0.0f, 1.0f},
        {{"in.ply", "--snapshot", "a.png", "--colour=distance", "--colour-range", "0.1"}, "distance", 0.1f, 1.0f},
        {{"in.ply", "--snapshot-original", "a.png", "--colour", "file", "--zoom=2.5"}, "file", 0.0f, 2.5f},
        {{"in.ply", "--zoom", "0.5", "--colour", "angle", "--colour-range=90", "--snapshot", "a.png"}, "angle",
         90.0f, 0.5f},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "0.01"}, "", 0.0f, 0.01f},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "100"}, "", 0.0f, 100.0f},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.colour, c.colour);
        // The comparison is exact: "0.1" has no exact binary form, so the parser must round it to
        // the same float as the literal 0.1f.
        EXPECT_EQ(p.options.colourRange, c.range);
        EXPECT_EQ(p.options.zoom, c.zoom);
    }
}

TEST(SnapshotOptions, ColoursAgainstAGroundTruthNeedNoOtherReport)
{
    // Colouring by angle is a use of the ground truth, so no further option is needed to justify
    // it.
    const Parsed p = Parse({"in.ply", "--ground-truth", "gt.ply", "--snapshot", "a.png", "--colour", "angle"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.groundTruth, "gt.ply");
    // The file's own colours measure nothing: the ground truth would be unused.
    const Parsed file = Parse({"in.ply", "--ground-truth", "gt.ply", "--snapshot", "a.png", "--colour", "file"});
    EXPECT_FALSE(file.ok);
    EXPECT_NE(file.error.find("--ground-truth needs"), std::string::npos) << file.error;
}

TEST(SnapshotOptions, BadValuesAreRefused)
{
    struct Bad {
        std::vector<const char*> args;
        const char* message;
    };
    // Each message is a part of the expected error, so some rows give only its beginning. "nan"
    // compares false with both ends of a range, so a test for "too small or too large" alone would
    // let it through; "inf" is above 0 and must be refused separately.
    const Bad cases[] = {
        {{"in.ply", "--snapshot", "a.png", "--colour", "normals"}, "--colour takes 'angle', 'distance' or 'file'"},
        {{"in.ply", "--snapshot", "a.png", "--colour"}, "--colour needs angle, distance or file"},
        {{"in.ply", "--colour", "angle"}, "--colour needs --snapshot"},
        {{"in.ply", "--zoom", "2"}, "--zoom needs --snapshot"},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "0"}, "--zoom needs a magnification from 0.01 to 100"},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "-1"}, "--zoom needs a magnification"},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "101"}, "--zoom needs a magnification"},
        {{"in.ply", "--snapshot", "a.png", "--zoom", "nan"}, "--zoom needs a magnification"},
        {{"in.ply", "--snapshot", "a.png", "--colour-range", "10"}, "--colour-range needs --colour angle"},
        {{"in.ply", "--snapshot", "a.png", "--colour", "file", "--colour-range", "10"},
         "--colour-range needs --colour angle"},
        {{"in.ply", "--snapshot", "a.png", "--colour", "angle", "--colour-range", "0"},
         "--colour-range needs a number above 0"},
        {{"in.ply", "--snapshot", "a.png", "--colour", "angle", "--colour-range", "inf"},
         "--colour-range needs a number above 0"},
    };
    for (const Bad& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.message;
        // A search, not an equality, so the error may hold more text around the message.
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    }
}

TEST(SnapshotOptions, UsageNamesThem)
{
    const std::string usage = BatchUsage();
    for (const char* option : {"--zoom F", "--colour MODE", "--colour-range R"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
