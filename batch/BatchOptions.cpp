#include "batch/BatchOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formats/MeshWrite.h"
#include "measure/ErrorsFile.h"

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

// A next argument such as "--metrics" or "-q" is the user's next option, not
// the value that the option before it lacks; "-0.5", ".5" and "-" are values.
bool LooksLikeOption(const char* text)
{
    if (text[0] != '-' || text[1] == '\0') return false;
    const char c = text[1];
    return !((c >= '0' && c <= '9') || c == '.');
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

bool ParseSeed(const char* text, unsigned long long* out)
{
    if (*text == '\0' || std::strlen(text) > 20) return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// "WxH" with both sides from 1 to kMaxPictureSide.
bool ParseSize(const char* text, int* width, int* height)
{
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, x);
    int wv = 0, hv = 0;
    if (!ParseCount(w.c_str(), &wv) || !ParseCount(x + 1, &hv)) return false;
    if (wv < 1 || hv < 1 || wv > kMaxPictureSide || hv > kMaxPictureSide) return false;
    *width = wv;
    *height = hv;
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
    bool seenSeries = false, seenEvery = false, seenSnapshot = false, seenOriginal = false;
    bool seenView = false;  // --flat, --spin or --size
    std::string viewOption;
    bool onlyFiles = false;
    bool laplacianNow = false;
    bool gaussNow = false;
    bool seenGroundTruth = false, seenErrors = false, seenFeatureAngle = false;
    for (int i = 1; i < argc; ++i) {
        const bool laplacianBefore = laplacianNow;
        laplacianNow = false;
        const bool gaussBefore = gaussNow;
        gaussNow = false;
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
            if (i + 1 < argc && !LooksLikeOption(argv[i + 1])) {
                value = argv[++i];
                return true;
            }
            *error = name + " needs " + what;
            if (i + 1 < argc) *error += std::string(", got the option '") + argv[i + 1] + "'";
            return false;
        };
        auto needFile = [&](std::string* target, bool* seen) {
            if (!needValue("a file name")) return false;
            if (*seen) {
                *error = "only one " + name + " file may be given";
                return false;
            }
            if (*value == '\0') {
                *error = name + " needs a file name, got an empty name";
                return false;
            }
            *target = value;
            *seen = true;
            return true;
        };
        auto noValue = [&]() {
            if (!arg.inlineValue) return true;
            *error = name + " takes no value";
            return false;
        };

        if (name == "--median" || name == "--weighted" || name == "--laplacian") {
            if (!needValue("a pass count")) return false;
            BatchStep step{BatchOp::Median, 0, 0.0f, false};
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
        } else if (name == "--noise" || name == "--noise-edge") {
            const bool perEdge = name == "--noise-edge";
            if (!needValue(perEdge ? "a factor of the mean edge length" : "an amplitude")) return false;
            BatchStep step{BatchOp::Noise, 1, 0.0f, perEdge};
            if (!ParseFinite(value, &step.value)) {
                *error = name + (perEdge ? " needs a finite factor" : " needs a finite amplitude") +
                         ", got '" + value + "'";
                return false;
            }
            options->steps.push_back(step);
        } else if (name == "--noise-gauss") {
            if (!needValue("a factor of the mean edge length")) return false;
            BatchStep step{BatchOp::Noise, 1, 0.0f, false};
            step.gauss = true;
            if (!ParseFinite(value, &step.value) || step.value < 0.0f) {
                *error = std::string("--noise-gauss needs a finite factor from 0 up, got '") + value + "'";
                return false;
            }
            options->steps.push_back(step);
            gaussNow = true;
        } else if (name == "--noise-dir" || name == "--impulsive" || name == "--seed") {
            if (!needValue(name == "--noise-dir" ? "'normal' or 'random'"
                                                 : name == "--seed" ? "a seed" : "a fraction")) return false;
            // Like --lambda: each Gaussian noise step has its own.
            if (!gaussBefore) {
                *error = name + " must directly follow --noise-gauss K (or its other options)";
                return false;
            }
            BatchStep& step = options->steps.back();
            if (name == "--noise-dir") {
                if (std::strcmp(value, "normal") == 0) step.randomDirection = false;
                else if (std::strcmp(value, "random") == 0) step.randomDirection = true;
                else {
                    *error = std::string("--noise-dir takes 'normal' or 'random', got '") + value + "'";
                    return false;
                }
            } else if (name == "--impulsive") {
                if (!ParseFinite(value, &step.fraction) || step.fraction < 0.0f || step.fraction > 1.0f) {
                    *error = std::string("--impulsive needs a fraction from 0 to 1, got '") + value + "'";
                    return false;
                }
            } else {
                if (!ParseSeed(value, &step.seed)) {
                    *error = std::string("--seed needs a whole number from 0 to 18446744073709551615, got '") +
                             value + "'";
                    return false;
                }
                step.seeded = true;
            }
            gaussNow = true;
        } else if (name == "--ground-truth") {
            if (!needFile(&options->groundTruth, &seenGroundTruth)) return false;
        } else if (name == "--errors") {
            if (!needFile(&options->errors, &seenErrors)) return false;
            if (ErrorsFileKindFor(options->errors) == ErrorsFileKind::Unknown) {
                *error = "--errors writes .csv or .ply files, got '" + options->errors + "'";
                return false;
            }
        } else if (name == "--feature-angle") {
            if (!needValue("an angle in degrees")) return false;
            if (!ParseFinite(value, &options->featureAngleDeg) || options->featureAngleDeg < 0.0f ||
                options->featureAngleDeg > 180.0f) {
                *error = std::string("--feature-angle needs an angle from 0 to 180 degrees, got '") + value + "'";
                return false;
            }
            seenFeatureAngle = true;
        } else if (name == "--flip") {
            if (!noValue()) return false;
            options->steps.push_back({BatchOp::Flip, 1, 0.0f, false});
        } else if (name == "--normalise") {
            if (!noValue()) return false;
            options->steps.push_back({BatchOp::Normalise, 1, 0.0f, false});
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
        } else if (name == "--unit-sphere") {
            if (!noValue()) return false;
            options->unitSphere = true;
        } else if (name == "--series") {
            if (!needFile(&options->series, &seenSeries)) return false;
        } else if (name == "--every") {
            if (!needValue("a pass count")) return false;
            if (!ParseCount(value, &options->every) || options->every < 1) {
                *error = "--every needs a whole number of passes from 1 to " + std::to_string(INT_MAX) +
                         ", got '" + value + "'";
                return false;
            }
            seenEvery = true;
        } else if (name == "--snapshot") {
            if (!needFile(&options->snapshot, &seenSnapshot)) return false;
        } else if (name == "--snapshot-original") {
            if (!needFile(&options->snapshotOriginal, &seenOriginal)) return false;
        } else if (name == "--flat") {
            if (!noValue()) return false;
            options->flat = true;
            seenView = true;
            viewOption = name;
        } else if (name == "--spin") {
            if (arg.inlineValue) {
                *error = "--spin takes its two angles as separate arguments: --spin X Y";
                return false;
            }
            float angles[2];
            for (float& angle : angles) {
                if (!needValue("two angles in degrees")) return false;
                if (!ParseFinite(value, &angle)) {
                    *error = std::string("--spin needs two finite angles in degrees, got '") + value + "'";
                    return false;
                }
            }
            options->spinX = angles[0];
            options->spinY = angles[1];
            seenView = true;
            viewOption = name;
        } else if (name == "--size") {
            if (!needValue("a picture size WxH")) return false;
            if (!ParseSize(value, &options->width, &options->height)) {
                *error = "--size needs WxH, two whole numbers from 1 to " + std::to_string(kMaxPictureSide) +
                         ", got '" + value + "'";
                return false;
            }
            seenView = true;
            viewOption = name;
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
    if (options->unitSphere && !seenOutput) {
        *error = "--unit-sphere needs -o OUTPUT.ply";
        return false;
    }
    if ((seenErrors || seenFeatureAngle) && !seenGroundTruth) {
        *error = std::string(seenErrors ? "--errors" : "--feature-angle") + " needs --ground-truth FILE";
        return false;
    }
    if (seenGroundTruth && options->metrics == MetricsFormat::None && !seenSeries && !seenErrors) {
        *error = "--ground-truth needs --metrics, --series or --errors to report the measures";
        return false;
    }
    if (options->ascii && seenOutput && MeshFileKindFor(options->output) != MeshFileKind::Ply) {
        *error = "--ascii applies to PLY output only; OBJ and OFF are always text";
        return false;
    }
    if (seenEvery && !seenSeries) {
        *error = "--every needs --series FILE";
        return false;
    }
    if (seenView && !seenSnapshot && !seenOriginal) {
        *error = viewOption + " needs --snapshot FILE.png or --snapshot-original FILE.png";
        return false;
    }
    return true;
}

const char* BatchUsage()
{
    return "Usage: torvane-batch INPUT [OPERATION ...] [-o OUTPUT] [options]\n"
           "\n"
           "Loads INPUT (PLY, OBJ, OFF or STL) as the viewer does at start (reader,\n"
           "adjacency, normalisation to radius 1, normals), keeps it as the original and\n"
           "applies the operations to a working copy, in the order given. Noise\n"
           "amplitudes, metrics and pictures are in that normalised space, as in the\n"
           "viewer; -o and the ground-truth measures use the input's units.\n"
           "\n"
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
           "    --lambda L         right after --laplacian N: its step fraction (default 0.1)\n"
           "  --flip               negate every face and vertex normal\n"
           "  --normalise          centre and scale the working copy to radius 1 again\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE    write the working copy to FILE, by its extension: .obj\n"
           "                       and .off as text (positions and faces), anything else as\n"
           "                       PLY (positions, vertex normals and faces; binary little\n"
           "                       endian). Points and faces in the input's order, positions\n"
           "                       in the input's coordinates (the load's normalisation\n"
           "                       undone). Written to a temporary file beside FILE and\n"
           "                       renamed over it: on failure FILE is left as it was\n"
           "  --ascii              write a PLY FILE as ASCII instead\n"
           "  --unit-sphere        write the normalised positions instead\n"
           "  --metrics[=table]    print a table comparing the working copy with the\n"
           "                       original: angle between face normals (mean, max, in\n"
           "                       degrees), vertex displacement (RMS, max), relative change\n"
           "                       of surface area and enclosed volume; with --ground-truth\n"
           "                       also the measures against it\n"
           "  --metrics=json       print the same as one JSON object\n"
           "  --ground-truth GT    measure the working copy, in the input's units, against\n"
           "                       the mesh GT as read: normal angle errors face by face\n"
           "                       (mean, RMS, area-weighted, median, max, at features and\n"
           "                       on flats), the vertex error Ev and distances to GT's\n"
           "                       surface (mean, Hausdorff)\n"
           "  --feature-angle A    dihedral angle in degrees above which a GT edge makes\n"
           "                       its faces feature faces (default 30)\n"
           "  --errors FILE        each face's angle error and each point's distance to GT:\n"
           "                       CSV, or PLY with quality properties when FILE ends in .ply\n"
           "  --series FILE        write the same metrics as a curve: one record before the\n"
           "                       first filter pass (pass 0), after every K passes of the\n"
           "                       whole run and after the last pass; each with the pass\n"
           "                       number and the operation. CSV, or JSON lines when FILE\n"
           "                       ends in .jsonl\n"
           "  --every K            passes between two records of the series (default 1)\n"
           "  --snapshot FILE      draw the working copy at the end as the viewer shows it,\n"
           "                       off screen, into FILE as PNG (no status text)\n"
           "  --snapshot-original FILE\n"
           "                       the same for the original\n"
           "  --flat               pictures lit with face normals (viewer key F1)\n"
           "  --spin X Y           pictures turned by X degrees about the x axis and Y\n"
           "                       about the y axis, as a mouse drag by (X, Y) pixels\n"
           "  --size WxH           picture size in pixels (default 800x600)\n"
           "  -q, --quiet          do not print the reader's report of the file\n"
           "  -h, --help           print this text and exit\n"
           "  --                   every later argument is the input file\n"
           "\n"
           "Counts are whole numbers from 0; AMP, K, L and angles are finite numbers.\n"
           "Values may also be given as --option=VALUE; a file name that starts with '-'\n"
           "must be. The report and the metrics go to standard output, messages and\n"
           "progress (on a terminal only) to standard error; so do the reader's header\n"
           "rejection and the reason a file cannot be opened, also with --quiet.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
           "2 for a bad option or value.\n";
}
