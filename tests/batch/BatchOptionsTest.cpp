#include "batch/BatchOptions.h"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Parsed {
    bool ok;
    BatchOptions options;
    std::string error;
};

Parsed Parse(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv = {"torvane-batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    Parsed p;
    p.ok = ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

void ExpectStep(const BatchStep& s, BatchOp op, int passes, float value)
{
    EXPECT_EQ(s.op, op);
    EXPECT_EQ(s.passes, passes);
    EXPECT_EQ(s.value, value);  // exact: the same float the viewer passes
}

TEST(BatchOptions, StepsKeepTheirOrderAndValues)
{
    const Parsed p = Parse({"--noise", "0.02", "in.ply", "--median", "20", "--weighted=3",
                            "--laplacian", "5", "--lambda", "0.5", "--laplacian", "2", "--flip",
                            "--normalise", "--noise=-1e-3", "--median", "0"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.input, "in.ply");
    ASSERT_EQ(p.options.steps.size(), 9u);
    ExpectStep(p.options.steps[0], BatchOp::Noise, 1, 0.02f);
    ExpectStep(p.options.steps[1], BatchOp::Median, 20, 0.0f);
    ExpectStep(p.options.steps[2], BatchOp::Weighted, 3, 0.0f);
    ExpectStep(p.options.steps[3], BatchOp::Laplacian, 5, 0.5f);
    ExpectStep(p.options.steps[4], BatchOp::Laplacian, 2, 0.1f);
    ExpectStep(p.options.steps[5], BatchOp::Flip, 1, 0.0f);
    ExpectStep(p.options.steps[6], BatchOp::Normalise, 1, 0.0f);
    ExpectStep(p.options.steps[7], BatchOp::Noise, 1, -0.001f);
    ExpectStep(p.options.steps[8], BatchOp::Median, 0, 0.0f);
    EXPECT_TRUE(p.options.output.empty());
    EXPECT_EQ(p.options.metrics, MetricsFormat::None);
    EXPECT_FALSE(p.options.quiet);
    EXPECT_FALSE(p.options.help);
}

TEST(BatchOptions, OutputMetricsAndSwitches)
{
    Parsed p = Parse({"in.ply", "-o", "out.ply", "--ascii", "--metrics=json", "--quiet"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.output, "out.ply");
    EXPECT_TRUE(p.options.ascii);
    EXPECT_EQ(p.options.metrics, MetricsFormat::Json);
    EXPECT_TRUE(p.options.quiet);
    EXPECT_TRUE(p.options.steps.empty());

    p = Parse({"--metrics", "--output=o.ply", "-q", "in.ply"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.output, "o.ply");
    EXPECT_FALSE(p.options.ascii);
    EXPECT_EQ(p.options.metrics, MetricsFormat::Table);
    EXPECT_TRUE(p.options.quiet);

    // After "--" a name that looks like an option is the input file.
    p = Parse({"--median", "1", "--", "--weird.ply"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.input, "--weird.ply");
    ASSERT_EQ(p.options.steps.size(), 1u);
}

TEST(BatchOptions, OutputsSeriesAndPictures)
{
    const Parsed q = Parse({"in.ply", "--noise-edge", "0.5", "-o", "-", "--unit-sphere", "--series", "s.jsonl",
                            "--every", "5", "--snapshot", "w.png", "--snapshot-original=o.png", "--flat",
                            "--spin", "-30", "12.5", "--size=320x200"});
    ASSERT_TRUE(q.ok) << q.error;
    const BatchOptions& o = q.options;
    ASSERT_EQ(o.steps.size(), 1u);
    EXPECT_TRUE(o.steps[0].perEdge);
    EXPECT_EQ(o.steps[0].value, 0.5f);
    EXPECT_EQ(o.output, "-");
    EXPECT_TRUE(o.unitSphere);
    EXPECT_EQ(o.series, "s.jsonl");
    EXPECT_EQ(o.every, 5);
    EXPECT_EQ(o.snapshot, "w.png");
    EXPECT_EQ(o.snapshotOriginal, "o.png");
    EXPECT_TRUE(o.flat);
    EXPECT_EQ(o.spinX, -30.0f);
    EXPECT_EQ(o.spinY, 12.5f);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 200);

    const Parsed d = Parse({"in.ply", "--output=-dash.ply", "--series", "s.csv"});
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.options.output, "-dash.ply");
    EXPECT_EQ(d.options.every, 1);
    EXPECT_FALSE(d.options.unitSphere);
    EXPECT_EQ(d.options.width, 800);
    EXPECT_EQ(d.options.height, 600);
}

TEST(BatchOptions, HelpWinsOverEverythingElse)
{
    for (const Parsed& p : {Parse({"--help"}), Parse({"--bogus", "-h"}), Parse({"a.ply", "--median", "x", "--help"})}) {
        ASSERT_TRUE(p.ok);
        EXPECT_TRUE(p.options.help);
    }
    // ... but not once "--" has made it a file name.
    const Parsed p = Parse({"--", "--help"});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.options.help);
    EXPECT_EQ(p.options.input, "--help");
}

TEST(BatchOptions, UsageNamesEveryOption)
{
    const std::string usage = BatchUsage();
    for (const char* option : {"--noise", "--median", "--weighted", "--laplacian", "--lambda", "--flip",
                               "--normalise", "-o", "--output", "--ascii", "--metrics", "--metrics=json",
                               "--quiet", "--help", "Exit status", "--noise-edge K", "--unit-sphere",
                               "--series FILE", "--every K", "--snapshot FILE", "--snapshot-original FILE",
                               "--flat", "--spin X Y", "--size WxH", "--noise-gauss K", "--noise-dir D",
                               "--impulsive F", "--seed S", "--ground-truth GT", "--feature-angle A",
                               "--errors FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

struct BadCase {
    std::vector<const char*> args;
    const char* message;  // a part of the one-line error
};

TEST(BatchOptions, BadOptionsAndValuesAreRefused)
{
    const BadCase cases[] = {
        {{}, "no input file"},
        {{"--median", "3"}, "no input file"},
        {{"a.ply", "b.ply"}, "only one input file"},
        {{"a.ply", "--median"}, "--median needs a pass count"},
        {{"a.ply", "--median", "-1"}, "whole number"},
        {{"a.ply", "--median", "2.5"}, "whole number"},
        {{"a.ply", "--median", ""}, "whole number"},
        {{"a.ply", "--weighted", "3x"}, "whole number"},
        {{"a.ply", "--laplacian", "2147483648"}, "whole number"},
        {{"a.ply", "--laplacian", "99999999999999999999"}, "whole number"},
        {{"a.ply", "--median", " 3"}, "whole number"},
        {{"a.ply", "--noise", "abc"}, "finite amplitude"},
        {{"a.ply", "--noise", "nan"}, "finite amplitude"},
        {{"a.ply", "--noise", "inf"}, "finite amplitude"},
        {{"a.ply", "--noise", "1e39"}, "finite amplitude"},
        {{"a.ply", "--noise", "0.1 "}, "finite amplitude"},
        {{"a.ply", "--noise", " 0.1"}, "finite amplitude"},
        {{"a.ply", "--noise"}, "needs an amplitude"},
        {{"a.ply", "--lambda", "0.2"}, "must directly follow --laplacian"},
        {{"a.ply", "--median", "2", "--lambda", "0.2"}, "must directly follow --laplacian"},
        {{"a.ply", "--laplacian", "2", "--flip", "--lambda", "0.2"}, "must directly follow"},
        {{"a.ply", "--laplacian", "2", "--lambda", "0.2", "--lambda", "0.3"}, "must directly follow"},
        {{"a.ply", "--laplacian", "2", "--lambda", "x"}, "finite number"},
        {{"a.ply", "--laplacian", "2", "--lambda"}, "needs a step fraction"},
        {{"a.ply", "-o"}, "needs an output file"},
        {{"a.ply", "-o", ""}, "empty name"},
        {{"a.ply", "-o", "x.ply", "-o", "y.ply"}, "only one output file"},
        {{"a.ply", "--ascii"}, "--ascii needs -o"},
        {{"a.ply", "--metrics=xml"}, "'table' or 'json'"},
        {{"a.ply", "--metrics", "--metrics=json"}, "twice"},
        {{"a.ply", "--flip=1"}, "takes no value"},
        {{"a.ply", "--quiet=yes"}, "takes no value"},
        {{"a.ply", "--smooth", "3"}, "unknown option '--smooth'"},
        {{"a.ply", "-x"}, "unknown option '-x'"},
        {{"a.ply", "--Median", "3"}, "unknown option"},
        {{"a.ply", "-o", "--metrics=json"}, "-o needs an output file, got the option '--metrics=json'"},
        {{"a.ply", "--output", "-q"}, "got the option '-q'"},
        {{"a.ply", "--noise", "--median", "3"}, "needs an amplitude, got the option '--median'"},
        {{"a.ply", "--noise-edge", "inf"}, "finite factor"},
        {{"a.ply", "--noise-edge"}, "needs a factor of the mean edge length"},
        {{"a.ply", "--unit-sphere"}, "--unit-sphere needs -o"},
        {{"a.ply", "--series"}, "--series needs a file name"},
        {{"a.ply", "--series", ""}, "empty name"},
        {{"a.ply", "--series", "a.csv", "--series", "b.csv"}, "only one --series file"},
        {{"a.ply", "--series", "a.csv", "--every", "0"}, "from 1"},
        {{"a.ply", "--every", "2"}, "--every needs --series"},
        {{"a.ply", "--snapshot", "--flat"}, "got the option '--flat'"},
        {{"a.ply", "--snapshot-original", "o.png", "--snapshot-original", "p.png"}, "only one"},
        {{"a.ply", "--flat"}, "--flat needs --snapshot"},
        {{"a.ply", "--size", "10x10"}, "--size needs --snapshot"},
        {{"a.ply", "--snapshot", "a.png", "--spin", "10"}, "needs two angles"},
        {{"a.ply", "--snapshot", "a.png", "--spin", "10", "nan"}, "finite angles"},
        {{"a.ply", "--snapshot", "a.png", "--spin=10"}, "separate arguments"},
        {{"a.ply", "--snapshot", "a.png", "--size", "800"}, "WxH"},
        {{"a.ply", "--snapshot", "a.png", "--size", "0x600"}, "WxH"},
        {{"a.ply", "--snapshot", "a.png", "--size", "16385x10"}, "WxH"},
        {{"a.ply", "--snapshot", "a.png", "--size", "80x-6"}, "WxH"},
        {{"a.ply", "--noise-gauss", "-0.1"}, "from 0 up"},
        {{"a.ply", "--noise-gauss", "nan"}, "from 0 up"},
        {{"a.ply", "--noise-dir", "random"}, "must directly follow --noise-gauss"},
        {{"a.ply", "--noise-gauss", "0.2", "--median", "1", "--seed", "3"}, "must directly follow"},
        {{"a.ply", "--noise-gauss", "0.2", "--noise-dir", "outward"}, "'normal' or 'random'"},
        {{"a.ply", "--noise-gauss", "0.2", "--impulsive", "1.5"}, "from 0 to 1"},
        {{"a.ply", "--noise-gauss", "0.2", "--seed", "-1"}, "whole number"},
        {{"a.ply", "--noise-gauss", "0.2", "--seed", "18446744073709551616"}, "whole number"},
        {{"a.ply", "--noise-gauss", "0.2", "--seed", "1e3"}, "whole number"},
        {{"a.ply", "--errors", "e.csv", "--metrics"}, "--errors needs --ground-truth"},
        {{"a.ply", "--feature-angle", "20", "--metrics"}, "--feature-angle needs --ground-truth"},
        {{"a.ply", "--ground-truth", "gt.obj"}, "needs --metrics, --series or --errors"},
        {{"a.ply", "--ground-truth", "gt.obj", "--ground-truth", "b.obj", "--metrics"}, "only one"},
        {{"a.ply", "--ground-truth", "g.off", "--metrics", "--feature-angle", "181"}, "from 0 to 180"},
        {{"a.ply", "-o", "b.obj", "--ascii"}, "PLY output only"},
        {{"a.ply", "--ground-truth", "g.off", "--errors", "e.txt"}, "writes .csv or .ply"},
        {{"a.ply", "-o", "b.OFF", "--ascii"}, "PLY output only"},
    };
    for (const BadCase& c : cases) {
        std::vector<const char*> argv = {"torvane-batch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        BatchOptions options;
        std::string error;
        EXPECT_FALSE(ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &options, &error))
            << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(BatchOptions, GaussianNoiseAndGroundTruth)
{
    const Parsed p = Parse({"noisy.obj", "--noise-gauss", "0.3", "--seed", "18446744073709551615",
                            "--noise-dir", "random", "--impulsive=0.25", "--median", "2", "--noise-gauss",
                            "0", "--ground-truth", "gt.off", "--feature-angle", "45", "--errors",
                            "e.ply", "--metrics=json"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.options.steps.size(), 3u);
    const BatchStep& g = p.options.steps[0];
    ExpectStep(g, BatchOp::Noise, 1, 0.3f);
    EXPECT_TRUE(g.gauss);
    EXPECT_FALSE(g.perEdge);
    EXPECT_TRUE(g.randomDirection);
    EXPECT_EQ(g.fraction, 0.25f);
    EXPECT_TRUE(g.seeded);
    EXPECT_EQ(g.seed, 18446744073709551615ull);
    const BatchStep& plain = p.options.steps[2];
    EXPECT_TRUE(plain.gauss);
    EXPECT_FALSE(plain.randomDirection);
    EXPECT_EQ(plain.fraction, 1.0f);
    EXPECT_FALSE(plain.seeded);
    EXPECT_EQ(p.options.groundTruth, "gt.off");
    EXPECT_EQ(p.options.featureAngleDeg, 45.0f);
    EXPECT_EQ(p.options.errors, "e.ply");
    // The defaults without the modifiers.
    const Parsed q = Parse({"a.ply", "--ground-truth", "g.ply", "--series", "s.csv"});
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_EQ(q.options.featureAngleDeg, 30.0f);
    EXPECT_TRUE(q.options.errors.empty());
}

TEST(BatchOptions, EdgeValuesThatAreAccepted)
{
    const Parsed p = Parse({"a.ply", "--median", "2147483647", "--noise", "0", "--noise", "-0.5",
                            "--laplacian", "0", "--lambda", "-0.25", "--noise", "0x1p-3"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.options.steps.size(), 5u);
    EXPECT_EQ(p.options.steps[0].passes, 2147483647);
    EXPECT_EQ(p.options.steps[1].value, 0.0f);
    EXPECT_EQ(p.options.steps[2].value, -0.5f);
    EXPECT_EQ(p.options.steps[3].passes, 0);
    EXPECT_EQ(p.options.steps[3].value, -0.25f);
    EXPECT_EQ(p.options.steps[4].value, 0.125f);
}

} // namespace
