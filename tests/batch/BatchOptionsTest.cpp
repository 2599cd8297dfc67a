/*
 * Checks the batch tool's command line as plain data: argument lists go through ParseBatchArgs,
 * and the tests compare the resulting BatchOptions, or the error text, with what was typed. No
 * mesh is loaded and no filter runs, so file names here need not exist. Small helpers build the
 * argument array and compare one step. Some tests spell out literal command lines, while others
 * walk the Operations() table, so a new table entry is exercised without a new case. The last
 * tests hold the usage text and the README's table of operations to that same table.
 */
#include "batch/BatchOptions.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One parse with its three results kept together, so a test can print the error beside a failed
// check. Each call to Parse builds a new one, so no option carries over from an earlier command
// line.
struct Parsed {
    bool ok;
    BatchOptions options;
    std::string error;
};

// Takes lists made only of string literals. As soon as one element is a std::string, overload
// resolution picks the vector version below instead.
Parsed Parse(std::initializer_list<const char*> args)
{
    // The first entry stands for the program name, as in main's argv, so the arguments under test
    // start at index 1.
    std::vector<const char*> argv = {"torvane-batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    Parsed p;
    p.ok = ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

// value: the step's first parameter, when it has one.
Parsed Parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"torvane-batch"};
    // The pointers borrow from the strings in args, which outlive the ParseBatchArgs call, so
    // nothing is copied here.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed p;
    p.ok = ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &p.options, &p.error);
    return p;
}

// A float as typed so that strtof reads that float back.
std::string Typed(float v)
{
    // Nine significant digits identify any float uniquely. The longest result, such as
    // -1.40129846e-45, takes 15 characters, so 32 leaves room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

// The input and op's flag with a value it takes.
std::vector<std::string> WithOperation(const Operation& op)
{
    std::vector<std::string> args = {"in.ply", op.flag};
    // The value, when there is one, must stay the last element:
    // EveryNumberIsCheckedAgainstItsRange overwrites args.back() to try other numbers. An
    // operation counted in passes gets 2 rather than 1, so that a typed count differs from the 1
    // that other operations report.
    if (op.inPasses) args.push_back("2");
    else if (const Parameter* p = op.FlagValue()) args.push_back(Typed(p->defaultValue));
    return args;
}

// Compares one step with its operation's name, its pass count and the number in values[0].
// Operations that don't count passes are expected to hold 1. Further parameters, such as
// values[1], are left to the caller.
void ExpectStep(const BatchStep& s, const char* op, int passes, float value)
{
    // A failed ASSERT returns from this helper only, which is enough to keep the lines below from
    // dereferencing null; the calling test carries on.
    ASSERT_NE(s.op, nullptr);
    EXPECT_STREQ(s.op->name, op);
    EXPECT_EQ(s.passes, passes);
    if (!s.op->parameters.empty()) {
        EXPECT_EQ(s.values[0].number, value);  // exact: the same float the viewer passes
    } else {
        // With no parameters there is no value to compare, so this checks the caller instead: it
        // must pass 0, and a test can't appear to verify a number that the step doesn't have.
        EXPECT_EQ(value, 0.0f);
    }
}

TEST(BatchOptions, StepsKeepTheirOrderAndValues)
{
    // Mixes the two ways to give a value, "--weighted=3" and "--median 20", and puts the input
    // file between options to show that its position is free. Repeated operations must each become
    // a step of their own.
    const Parsed p = Parse({"--noise", "0.02", "in.ply", "--median", "20", "--weighted=3",
                            "--laplacian", "5", "--lambda", "0.5", "--laplacian", "2", "--flip",
                            "--normalise", "--noise=-1e-3", "--median", "0"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.input, "in.ply");
    // Must be an ASSERT, since the lines below index steps 0 to 8 without further checks.
    ASSERT_EQ(p.options.steps.size(), 9u);
    ExpectStep(p.options.steps[0], "noise", 1, 0.02f);
    ExpectStep(p.options.steps[1], "median", 20, 0.0f);
    ExpectStep(p.options.steps[2], "weighted", 3, 0.0f);
    ExpectStep(p.options.steps[3], "laplacian", 5, 0.5f);
    // The second --laplacian has no --lambda after it, so it gets the default 0.1 and not the 0.5
    // typed for the first.
    ExpectStep(p.options.steps[4], "laplacian", 2, 0.1f);
    ExpectStep(p.options.steps[5], "flip", 1, 0.0f);
    ExpectStep(p.options.steps[6], "normalise", 1, 0.0f);
    ExpectStep(p.options.steps[7], "noise", 1, -0.001f);
    // Zero passes is a valid count, and the step stays in the list instead of being dropped.
    ExpectStep(p.options.steps[8], "median", 0, 0.0f);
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

    // A bare --metrics means the table format and must not swallow the argument after it, here
    // --output=o.ply. The input may also come last.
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
    // A lone "-" is accepted as the output name although it starts with a dash. --spin takes two
    // separate arguments, and its -30 must be read as a number, not as an option.
    const Parsed q = Parse({"in.ply", "--noise-edge", "0.5", "-o", "-", "--unit-sphere", "--series", "s.jsonl",
                            "--every", "5", "--snapshot", "w.png", "--snapshot-original=o.png", "--flat",
                            "--spin", "-30", "12.5", "--size=320x200"});
    ASSERT_TRUE(q.ok) << q.error;
    const BatchOptions& o = q.options;
    ASSERT_EQ(o.steps.size(), 1u);
    ExpectStep(o.steps[0], "noise-edge", 1, 0.5f);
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

    // The "=" form lets a file name begin with a dash. The options left out here also show their
    // defaults: every 1, no unit sphere, and 800 by 600 pixels.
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
    // Help must win even when the error comes first: "--bogus" is unknown and "x" is no pass
    // count, yet both command lines parse with ok set because a help option follows.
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
    // Entries with a placeholder, such as "--size WxH", also fix how the value is written in the
    // text, and "Exit status" checks for a section, not an option.
    for (const char* option : {"--noise", "--median", "--weighted", "--laplacian", "--lambda", "--flip",
                               "--normalise", "-o", "--output", "--ascii", "--metrics", "--metrics=json",
                               "--quiet", "--help", "Exit status", "--noise-edge K", "--unit-sphere",
                               "--series FILE", "--every K", "--snapshot FILE", "--snapshot-original FILE",
                               "--flat", "--spin X Y", "--size WxH", "--noise-gauss K", "--noise-dir D",
                               "--impulsive F", "--seed S", "--ground-truth GT", "--feature-angle A",
                               "--errors FILE"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A command line that must be refused, without the program name, and the fragment its error must
// contain. Both tables of refused command lines use it.
struct BadCase {
    std::vector<const char*> args;
    const char* message;  // a part of the one-line error
};

TEST(BatchOptions, BadOptionsAndValuesAreRefused)
{
    // Many rows sit just past a limit: 2147483648 is one above the largest int,
    // 18446744073709551616 is 2 to the 64th, one above the largest 64-bit seed, and 1e39 overflows
    // a float, whose maximum is about 3.4e38. Rows such as " 3" and " 0.1" matter because the C
    // conversion functions skip leading spaces, so refusing them takes a check of its own. Rows
    // such as "-o" followed by "--metrics=json" require that a forgotten value is reported, and
    // the next option isn't taken as a file name.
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
    // Only EXPECT checks are used in the loop, so one failing row doesn't hide the rows after it.
    for (const BadCase& c : cases) {
        // Built by hand because neither Parse overload accepts a vector of const char*. For the
        // row with no arguments only the program name is left, giving an argc of 1.
        std::vector<const char*> argv = {"torvane-batch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        BatchOptions options;
        std::string error;
        EXPECT_FALSE(ParseBatchArgs(static_cast<int>(argv.size()), argv.data(), &options, &error))
            << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
        // An error is a single line, so a message with a line break in it fails even when its
        // wording matches.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(BatchOptions, GaussianNoiseAndGroundTruth)
{
    // The options after the first --noise-gauss come in a different order from the table's, and
    // all must land on that step. The seed is the largest 64-bit value, which a float or a signed
    // 64-bit integer couldn't hold exactly.
    const Parsed p = Parse({"noisy.obj", "--noise-gauss", "0.3", "--seed", "18446744073709551615",
                            "--noise-dir", "random", "--impulsive=0.25", "--median", "2", "--noise-gauss",
                            "0", "--ground-truth", "gt.off", "--feature-angle", "45", "--errors",
                            "e.ply", "--metrics=json"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.options.steps.size(), 3u);
    // Gaussian noise's values: factor, direction, fraction, seed.
    const BatchStep& g = p.options.steps[0];
    ExpectStep(g, "noise-gauss", 1, 0.3f);
    EXPECT_EQ(g.values[1].choice, 1);  // random
    EXPECT_EQ(g.values[2].number, 0.25f);
    // The given flag tells a typed seed from none at all; the second Gaussian step below has no
    // --seed and must leave it false.
    EXPECT_TRUE(g.values[3].given);
    EXPECT_EQ(g.values[3].seed, 18446744073709551615ull);
    const BatchStep& plain = p.options.steps[2];
    ExpectStep(plain, "noise-gauss", 1, 0.0f);
    // The second --noise-gauss starts from the defaults again: direction 0, which is normal, and
    // fraction 1, so that every vertex moves. Nothing is inherited from the first.
    EXPECT_EQ(plain.values[1].choice, 0);
    EXPECT_EQ(plain.values[2].number, 1.0f);
    EXPECT_FALSE(plain.values[3].given);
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
    // 2147483647 is the largest int, the last pass count before the refused 2147483648. The
    // hexadecimal float 0x1p-3 means 1 times 2 to the power -3, which is 0.125. Negative values
    // work as separate arguments, and the Laplacian's step fraction may be negative, unlike
    // Taubin's --lambda.
    const Parsed p = Parse({"a.ply", "--median", "2147483647", "--noise", "0", "--noise", "-0.5",
                            "--laplacian", "0", "--lambda", "-0.25", "--noise", "0x1p-3"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.options.steps.size(), 5u);
    EXPECT_EQ(p.options.steps[0].passes, 2147483647);
    EXPECT_EQ(p.options.steps[1].values[0].number, 0.0f);
    EXPECT_EQ(p.options.steps[2].values[0].number, -0.5f);
    EXPECT_EQ(p.options.steps[3].passes, 0);
    EXPECT_EQ(p.options.steps[3].values[0].number, -0.25f);
    EXPECT_EQ(p.options.steps[4].values[0].number, 0.125f);
}

// Every operation's flag gives a step of it with the table's defaults.
TEST(BatchOptions, EveryOperationFlagGivesItsStepWithTheDefaults)
{
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.flag);
        const Parsed p = Parse(WithOperation(op));
        ASSERT_TRUE(p.ok) << p.error;
        ASSERT_EQ(p.options.steps.size(), 1u);
        const BatchStep& step = p.options.steps[0];
        // Compares addresses, not contents: a step must point into the very table that
        // Operations() returns, not at a copy of an entry.
        EXPECT_EQ(step.op, &op);
        EXPECT_EQ(step.passes, op.inPasses ? 2 : 1);
        const OperationValues defaults = DefaultValues(op);
        for (size_t k = 0; k < op.parameters.size(); ++k) {
            EXPECT_EQ(step.values[k].number, defaults[k].number) << op.parameters[k].name;
            EXPECT_EQ(step.values[k].choice, defaults[k].choice) << op.parameters[k].name;
            // A parameter without a flag of its own gets its value from the operation's flag, so
            // it counts as given. One with its own flag, such as --lambda, was not typed here and
            // must be marked as a default.
            EXPECT_EQ(step.values[k].given, op.parameters[k].flag == nullptr) << op.parameters[k].name;
        }
        // A flag without a value of its own takes none.
        if (!op.inPasses && !op.FlagValue()) {
            // The std::string element selects the vector overload of Parse. The error is compared
            // whole here, not searched for a fragment.
            const Parsed q = Parse({"in.ply", std::string(op.flag) + "=1"});
            EXPECT_FALSE(q.ok);
            EXPECT_EQ(q.error, std::string(op.flag) + " takes no value");
        }
    }
}

// Every number is read within its range, both ends included: the nearest
// float beyond an end is a usage error that names the range; an open end
// takes any finite number.
TEST(BatchOptions, EveryNumberIsCheckedAgainstItsRange)
{
    const float huge = std::numeric_limits<float>::max();
    for (const Operation& op : Operations())
        for (size_t k = 0; k < op.parameters.size(); ++k) {
            const Parameter& p = op.parameters[k];
            // Other kinds, such as a choice of words or a seed, have no numeric range to probe at
            // its ends.
            if (p.kind != ParameterKind::Number) continue;
            SCOPED_TRACE(std::string(op.flag) + " " + p.name);
            // The error must name the flag the user typed the value for: the parameter's own if it
            // has one, otherwise the operation's.
            const std::string flag = p.flag ? p.flag : op.flag;
            auto parse = [&](const std::string& v) {
                std::vector<std::string> args = WithOperation(op);
                // A parameter with its own flag is appended after the operation. Otherwise the
                // value belongs to the operation's flag, and replaces the default that
                // WithOperation put last.
                if (p.flag) args.insert(args.end(), {p.flag, v});
                else args.back() = v;
                return Parse(args);
            };
            for (float end : {p.min, p.max}) {
                // An open end is infinite and can't be typed as a valid number, so the largest
                // finite float of that sign stands in for it.
                const float inside = std::isfinite(end) ? end : (end < 0 ? -huge : huge);
                const Parsed in = parse(Typed(inside));
                ASSERT_TRUE(in.ok) << Typed(inside) << ": " << in.error;
                EXPECT_EQ(in.options.steps.back().values[k].number, inside);
                EXPECT_TRUE(in.options.steps.back().values[k].given);
                // Past an open end there is no finite float left to try; infinity itself is tested
                // after this loop.
                if (!std::isfinite(end)) continue;
                // For a range from 0.01 to 10, the upper end gives the next float above 10, typed
                // as 10.000001. For a lower end of 0 it gives the smallest negative float, about
                // -1.4e-45, so even that must be refused and not rounded to zero.
                const float outside = std::nextafter(end, end == p.min ? -huge : huge);
                const Parsed out = parse(Typed(outside));
                EXPECT_FALSE(out.ok) << Typed(outside);
                // Searching backwards from position 0 can match only at the start, so this
                // requires the error to begin with the flag.
                EXPECT_EQ(out.error.rfind(flag + " needs a ", 0), 0u) << out.error;
                // The error repeats the value exactly as typed, not as reformatted from the parsed
                // float.
                EXPECT_NE(out.error.find(RangeText(p) + ", got '" + Typed(outside) + "'"), std::string::npos)
                    << out.error;
            }
            const Parsed inf = parse("inf");
            EXPECT_FALSE(inf.ok);
            const bool open = !std::isfinite(p.min) && !std::isfinite(p.max);
            // Only a parameter open at both ends says "finite" and its noun. One with a single
            // bound states its range instead, as --noise-gauss does with "from 0 up".
            const std::string said = open ? "needs a finite " + std::string(p.noun) : RangeText(p);
            EXPECT_NE(inf.error.find(said + ", got 'inf'"), std::string::npos) << inf.error;
        }
}

// The messages of the new filters' values, as a user reads them.
TEST(BatchOptions, RangeErrorsNameTheRange)
{
    // The same flag can have different limits depending on its step: --lambda 1.5 is out of range
    // after --taubin. The nan row matters because every ordered comparison with nan is false, so a
    // check that only asks whether the value lies below the minimum or above the maximum would let
    // it through.
    const BadCase cases[] = {
        {{"a.ply", "--taubin", "2", "--lambda", "1.5"}, "--lambda needs a step fraction from 0 to 1, got '1.5'"},
        {{"a.ply", "--taubin", "2", "--mu", "0.1"}, "--mu needs a step fraction from -1 to 0, got '0.1'"},
        {{"a.ply", "--bilateral", "2", "--sigma-s", "0"}, "--sigma-s needs a spread from 0.01 to 10, got '0'"},
        {{"a.ply", "--bilateral", "2", "--sigma-s", "nan"}, "--sigma-s needs a spread from 0.01 to 10, got 'nan'"},
        {{"a.ply", "--mean", "x"}, "--mean needs a whole number of passes from 0 to 2147483647, got 'x'"},
        {{"a.ply", "--mean=2", "--lambda", "0.2"}, "--lambda must directly follow --laplacian N or --taubin N"},
        {{"a.ply", "--laplacian", "2", "--mu", "-0.5"},
         "--mu must directly follow --taubin N (or its other options)"},
        {{"a.ply", "--bilateral", "2", "--sigma-s"}, "--sigma-s needs a spread of normal differences"},
    };
    for (const BadCase& c : cases) {
        // Converts the literals to strings so that the vector overload of Parse can be used.
        std::vector<std::string> args(c.args.begin(), c.args.end());
        const Parsed p = Parse(args);
        EXPECT_FALSE(p.ok) << c.message;
        EXPECT_NE(p.error.find(c.message), std::string::npos) << "got: " << p.error;
    }
}

// A parameter's flag sets the step right before it: --lambda is Taubin's
// after --taubin and the Laplacian's after --laplacian; the flags of an
// operation with several come in any order.
TEST(BatchOptions, ParametersBelongToTheStepBeforeThem)
{
    // --mu comes before --lambda for the first --taubin, yet the values must be stored in the
    // table's order: --lambda at index 0 and --mu at index 1. The 0.7 after --laplacian must leave
    // both Taubin steps alone.
    const Parsed p = Parse({"in.ply", "--taubin", "3", "--mu", "-0.6", "--lambda", "0.55", "--laplacian", "1",
                            "--lambda", "0.7", "--taubin", "1", "--bilateral", "4", "--sigma-s=0.2", "--mean", "5"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.options.steps.size(), 5u);
    const std::vector<BatchStep>& s = p.options.steps;
    ExpectStep(s[0], "taubin", 3, 0.55f);
    EXPECT_EQ(s[0].values[1].number, -0.6f);
    ExpectStep(s[1], "laplacian", 1, 0.7f);
    // This --taubin is followed directly by another operation, so both its values are defaults,
    // 0.5 and -0.53, and are not marked as given.
    ExpectStep(s[2], "taubin", 1, 0.5f);
    EXPECT_EQ(s[2].values[1].number, -0.53f);
    EXPECT_FALSE(s[2].values[0].given);
    ExpectStep(s[3], "bilateral", 4, 0.2f);
    ExpectStep(s[4], "mean", 5, 0.0f);
    EXPECT_FALSE(p.options.plain);
    // --plain is a switch for the whole run and adds no step, and like the other switches it
    // refuses a value.
    const Parsed q = Parse({"in.ply", "--plain", "--median", "1"});
    ASSERT_TRUE(q.ok) << q.error;
    EXPECT_TRUE(q.options.plain);
    EXPECT_FALSE(Parse({"in.ply", "--plain=yes"}).ok);
}

// The usage's lines for the viewer's operations, as they have always read;
// then every operation and parameter flag of the table.
TEST(BatchOptions, UsageKeepsItsLinesAndListsEveryOperation)
{
    const std::string usage = BatchUsage();
    // Searched for as one unbroken block, so an operation listed among these lines fails the test
    // even if every old line survives. Others can follow after the last line.
    const char* const kept =
        "Operations (each may be repeated):\n"
        "  --noise AMP          move every vertex along its normal by a random fraction\n"
        "                       of AMP, as the viewer's key b (same generator, same draws)\n"
        "  --noise-edge K       the same with AMP = K times the mean edge length of the\n"
        "                       working copy at that point (printed in the report)\n"
        "  --noise-gauss K      Gaussian noise: every vertex moves by a N(0, sigma) draw,\n"
        "                       sigma = K times the mean edge length of the working copy\n"
        "                       at that point; right after it, in any order:\n"
        "    --noise-dir D      normal (along the vertex normal, the default) or random\n"
        "                       (a uniformly random direction per vertex)\n"
        "    --impulsive F      move only a random fraction F (0 to 1) of the vertices\n"
        "    --seed S           restart the working copy's generator from seed S\n"
        "  --median N           N passes of the median filter of face normals (key f)\n"
        "  --weighted N         N passes of the weighted median filter (key w)\n"
        "  --laplacian N        N passes of uniform Laplacian smoothing (key l)\n"
        "    --lambda L         right after --laplacian N: its step fraction (default 0.1)\n";
    EXPECT_NE(usage.find(kept), std::string::npos) << usage;
    for (const char* line : {"  --flip               negate every face and vertex normal\n",
                             "  --normalise          centre and scale the working copy to radius 1 again\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line;
    // These two positions bound the operations section, so an operation mentioned only somewhere
    // else in the usage doesn't count.
    const size_t operations = usage.find("Operations (each"), options = usage.find("\nOptions:\n");
    for (const Operation& op : Operations()) {
        // The line break and indent before the synopsis and the space after it make this match a
        // whole entry at the start of a line. If it is missing, the position is npos, the largest
        // size_t, which can't be below the start of the options, so the check fails.
        const size_t at = usage.find("\n  " + op.Synopsis() + " ");
        EXPECT_TRUE(at > operations && at < options) << op.Synopsis();
        for (const Parameter& p : op.parameters)
            if (p.flag) {
                // The search starts at the operation's own entry because a flag such as --lambda
                // is used by more than one operation; starting from the top could find another
                // operation's line.
                EXPECT_NE(usage.find(std::string("\n    ") + p.flag + " " + p.metavar + " ", at), std::string::npos)
                    << p.flag;
            }
    }
    EXPECT_NE(usage.find("(key m)"), std::string::npos);
    EXPECT_NE(usage.find("from 0.01 to 10\n                       (default 0.35)"), std::string::npos);
    EXPECT_NE(usage.find("  --plain "), std::string::npos);
    // Lines fit a terminal.
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 81u) << line;
}

// The README's table of operations is the one the table makes; after a
// change to the table, torvane-batch --operations-markdown gives the rows.
TEST(BatchOptions, ReadmeTableOfOperationsIsTheGeneratedOne)
{
    // TORVANE_SOURCE_DIR must be defined by the build as a string literal, since it is joined to
    // the file name at compile time.
    std::ifstream in(TORVANE_SOURCE_DIR "/README.md");
    ASSERT_TRUE(in) << "README.md";
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    // The begin marker includes its line break and the end marker has none before it, so the text
    // between them is exactly the rows, with the last row's line break.
    const std::string begin = "<!-- operations: begin -->\n", end = "<!-- operations: end -->";
    const size_t from = readme.find(begin), to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Guards the subtraction below: with the markers in the wrong order, the unsigned length would
    // wrap around to a huge number.
    ASSERT_LT(from, to);
    // The comparison is exact, so even a changed space or a missing final line break in the README
    // fails.
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), BatchOperationsMarkdown())
        << "run torvane-batch --operations-markdown and put its rows between the markers";
    // This option works without an input file, which an ordinary command line must have, and is
    // refused when one is given.
    const Parsed p = Parse({"--operations-markdown"});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.operationsMarkdown);
    EXPECT_FALSE(Parse({"in.ply", "--operations-markdown"}).ok);
}

} // namespace
