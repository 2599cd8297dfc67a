#include "batch/BatchOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool ParseCount(const char* text, int* out)
{
    if (*text == '\0') return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseFinite(const char* text, float* out)
{
    // strtof would skip leading blanks; a value with blanks is a typo.
    if (*text == '\0' || std::strchr(" \t\n\v\f\r", *text)) return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Splits "--name=value" into name and value; a plain "--name" has no value.
struct Arg {
    std::string name;
    const char* inlineValue;
};

Arg Split(const char* text)
{
    if (std::strncmp(text, "--", 2) == 0) {
        const char* eq = std::strchr(text, '=');
        if (eq) return {std::string(text, eq), eq + 1};
    }
    return {text, nullptr};
}

} // namespace

bool ParseBatchArgs(int argc, const char* const* argv, BatchOptions* options, std::string* error)
{
    *options = BatchOptions();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            options->help = true;
            return true;
        }
    }

    bool seenInput = false;
    bool seenOutput = false;
    bool seenMetrics = false;
    bool onlyFiles = false;
    bool laplacianNow = false;
    for (int i = 1; i < argc; ++i) {
        const bool laplacianBefore = laplacianNow;
        laplacianNow = false;
        const char* text = argv[i];
        if (onlyFiles || text[0] != '-' || std::strcmp(text, "-") == 0) {
            if (seenInput) {
                *error = std::string("only one input file may be given, got '") + options->input +
                         "' and '" + text + "'";
                return false;
            }
            options->input = text;
            seenInput = true;
            continue;
        }
        if (std::strcmp(text, "--") == 0) {
            onlyFiles = true;
            continue;
        }

        const Arg arg = Split(text);
        const std::string& name = arg.name;
        // Takes the option's value, inline after '=' or as the next argument.
        const char* value = nullptr;
        auto needValue = [&](const char* what) {
            if (arg.inlineValue) {
                value = arg.inlineValue;
                return true;
            }
            if (i + 1 < argc) {
                value = argv[++i];
                return true;
            }
            *error = name + " needs " + what;
            return false;
        };
        auto noValue = [&]() {
            if (!arg.inlineValue) return true;
            *error = name + " takes no value";
            return false;
        };

        if (name == "--median" || name == "--weighted" || name == "--laplacian") {
            if (!needValue("a pass count")) return false;
            BatchStep step{BatchOp::Median, 0, 0.0f};
            if (!ParseCount(value, &step.passes)) {
                *error = name + " needs a whole number of passes from 0 to " +
                         std::to_string(INT_MAX) + ", got '" + value + "'";
                return false;
            }
            if (name == "--weighted") step.op = BatchOp::Weighted;
            if (name == "--laplacian") {
                step.op = BatchOp::Laplacian;
                step.value = kLaplacianLambda;
                laplacianNow = true;
            }
            options->steps.push_back(step);
        } else if (name == "--lambda") {
            if (!needValue("a step fraction")) return false;
            // --lambda belongs to the --laplacian right before it, so that
            // every Laplacian step of a sequence can have its own.
            if (!laplacianBefore) {
                *error = "--lambda must directly follow --laplacian N";
                return false;
            }
            float lambda = 0.0f;
            if (!ParseFinite(value, &lambda)) {
                *error = std::string("--lambda needs a finite number, got '") + value + "'";
                return false;
            }
            options->steps.back().value = lambda;
        } else if (name == "--noise") {
            if (!needValue("an amplitude")) return false;
            BatchStep step{BatchOp::Noise, 1, 0.0f};
            if (!ParseFinite(value, &step.value)) {
                *error = std::string("--noise needs a finite amplitude, got '") + value + "'";
                return false;
            }
            options->steps.push_back(step);
        } else if (name == "--flip") {
            if (!noValue()) return false;
            options->steps.push_back({BatchOp::Flip, 1, 0.0f});
        } else if (name == "--normalise") {
            if (!noValue()) return false;
            options->steps.push_back({BatchOp::Normalise, 1, 0.0f});
        } else if (name == "-o" || name == "--output") {
            if (!needValue("an output file")) return false;
            if (seenOutput) {
                *error = "only one output file may be given";
                return false;
            }
            if (*value == '\0') {
                *error = name + " needs an output file, got an empty name";
                return false;
            }
            options->output = value;
            seenOutput = true;
        } else if (name == "--ascii") {
            if (!noValue()) return false;
            options->ascii = true;
        } else if (name == "--quiet" || name == "-q") {
            if (!noValue()) return false;
            options->quiet = true;
        } else if (name == "--metrics") {
            MetricsFormat format = MetricsFormat::Table;
            if (arg.inlineValue) {
                if (std::strcmp(arg.inlineValue, "json") == 0) format = MetricsFormat::Json;
                else if (std::strcmp(arg.inlineValue, "table") != 0) {
                    *error = std::string("--metrics takes 'table' or 'json', got '") +
                             arg.inlineValue + "'";
                    return false;
                }
            }
            if (seenMetrics && format != options->metrics) {
                *error = "--metrics given twice with different forms";
                return false;
            }
            options->metrics = format;
            seenMetrics = true;
        } else {
            *error = "unknown option '" + name + "'";
            return false;
        }
    }

    if (!seenInput) {
        *error = "no input file given";
        return false;
    }
    if (options->ascii && !seenOutput) {
        *error = "--ascii needs -o OUTPUT.ply";
        return false;
    }
    return true;
}

const char* BatchUsage()
{
    return "Usage: torvane-batch INPUT.ply [OPERATION ...] [-o OUTPUT.ply] [options]\n"
           "\n"
           "Loads INPUT.ply as the viewer does at start (reader, adjacency, normalisation\n"
           "to radius 1, normals), keeps it as the original and applies the operations to\n"
           "a working copy, in the order given.\n"
           "\n"
           "Operations (each may be repeated):\n"
           "  --noise AMP          move every vertex along its normal by a random fraction\n"
           "                       of AMP, as the viewer's key b (same generator, same draws)\n"
           "  --median N           N passes of the median filter of face normals (key f)\n"
           "  --weighted N         N passes of the weighted median filter (key w)\n"
           "  --laplacian N        N passes of uniform Laplacian smoothing (key l)\n"
           "    --lambda L         right after --laplacian N: its step fraction (default 0.1)\n"
           "  --flip               negate every face and vertex normal\n"
           "  --normalise          centre and scale the working copy to radius 1 again\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE    write the working copy to FILE: positions, vertex\n"
           "                       normals and faces; binary little endian\n"
           "  --ascii              write FILE as ASCII instead\n"
           "  --metrics[=table]    print a table comparing the working copy with the\n"
           "                       original: angle between face normals (mean, max, in\n"
           "                       degrees), vertex displacement (RMS, max), relative change\n"
           "                       of surface area and enclosed volume\n"
           "  --metrics=json       print the same as one JSON object\n"
           "  -q, --quiet          do not print the reader's report of the file\n"
           "  -h, --help           print this text and exit\n"
           "  --                   every later argument is the input file\n"
           "\n"
           "Counts are whole numbers from 0; AMP and L are finite numbers. Values may also\n"
           "be given as --option=VALUE. The report and the metrics go to standard output,\n"
           "messages and progress (on a terminal only) to standard error.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
           "2 for a bad option or value.\n";
}
