/*
 * Turns the command line of torvane-batch into a BatchOptions, or into one error message, and
 * produces the texts that describe the operations. The operations are not spelled out here: flags,
 * parameters, ranges and help texts come from the table behind Operations(), so the parser, the
 * usage, the markdown and the JSON follow the same entries. ParseBatchArgs reads the arguments
 * once from left to right, appending a BatchStep for each operation flag and storing parameter
 * flags into the step just before them. Rules that tie options to one another are checked after
 * that pass, so the order of those options does not matter.
 */
#include "batch/BatchOptions.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/MeshWrite.h"
#include "measure/ErrorsFile.h"
#include "support/MemoryBudget.h"

namespace {

// Accepts decimal digits alone, so signs, blanks and fractions are refused, and writes *out only
// on success. Leading zeros are allowed: "007" gives 7.
bool ParseCount(const char* text, int* out)
{
    // Without this test an empty text would pass as 0: strtoll converts nothing, returns 0 and
    // leaves end on the terminator.
    if (*text == '\0') return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    // A successful strtoll leaves errno as it was, so an old error would otherwise be taken for an
    // overflow of this number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // "2147483647" passes; "2147483648" still fits a long long and is refused by the comparison
    // with INT_MAX; a number too long for a long long sets errno.
    if (errno != 0 || *end != '\0' || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// A next argument such as "--metrics" or "-q" is the user's next option, not
// the value that the option before it lacks; "-0.5", ".5" and "-" are values.
bool LooksLikeOption(const char* text)
{
    // An empty argument also counts as a value here; ParseCount, ParseFinite and ParseSeed then
    // refuse it with a message that shows what was given.
    if (text[0] != '-' || text[1] == '\0') return false;
    const char c = text[1];
    return !((c >= '0' && c <= '9') || c == '.');
}

// Takes what strtof takes as a whole, such as "-0.5", ".5" or "1e-3", and writes *out only on
// success. Ranges are left to the callers, which may then compare without thinking of NaN.
bool ParseFinite(const char* text, float* out)
{
    // strtof would skip leading blanks; a value with blanks is a typo.
    if (*text == '\0' || std::strchr(" \t\n\v\f\r", *text)) return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // Text left after the number, as in "0.5x", is refused through end. The isfinite test refuses
    // "inf" and "nan", which strtof reads, and also "1e50", which overflows a float to infinity.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The counterpart of ParseCount for the full unsigned 64-bit range; *out is written only on
// success.
bool ParseSeed(const char* text, unsigned long long* out)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits. A longer text is refused even
    // when its extra digits are leading zeros.
    if (*text == '\0' || std::strlen(text) > 20) return false;
    // strtoull accepts a minus sign and wraps the result, so "-1" would become the largest seed if
    // this loop did not refuse it.
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // The length test still lets through 20-digit numbers that are too large, such as
    // 99999999999999999999; for these strtoull sets errno.
    if (errno != 0 || *end != '\0') return false;
    *out = v;
    return true;
}

// "WxH" with both sides from 1 to kMaxPictureSide.
bool ParseSize(const char* text, int* width, int* height)
{
    // The text is cut at the first 'x': "800x600" gives "800" and "600". In "800x600x2" the second
    // part is "600x2", which ParseCount refuses, and "x600" fails on its empty first part.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, x);
    int wv = 0, hv = 0;
    if (!ParseCount(w.c_str(), &wv) || !ParseCount(x + 1, &hv)) return false;
    // Both sides are checked before either output is written, so a refused size leaves the
    // caller's width and height unchanged.
    if (wv < 1 || hv < 1 || wv > kMaxPictureSide || hv > kMaxPictureSide) return false;
    *width = wv;
    *height = hv;
    return true;
}

// Splits "--name=value" into name and value; a plain "--name" has no value.
struct Arg {
    std::string name;
    // Points into the argument itself, so it is valid as long as argv is. Null means that there
    // was no '='; "--name=" gives an empty text instead, and the two cases are told apart by the
    // callers.
    const char* inlineValue;
};

Arg Split(const char* text)
{
    // Short options are not split, so "-o=a.ply" stays one name and ends as an unknown option. The
    // cut is at the first '=', which lets a value contain further ones: "--output=a=b.ply" names
    // the file "a=b.ply".
    if (std::strncmp(text, "--", 2) == 0) {
        const char* eq = std::strchr(text, '=');
        if (eq) return {std::string(text, eq), eq + 1};
    }
    return {text, nullptr};
}

// ---------------------------------------------------------------- operations

const Operation* OperationForFlag(const std::string& flag)
{
    // The address of the table entry is returned and kept in BatchStep::op, and ParseBatchArgs
    // also compares such addresses to match a parameter with its step. Operations() therefore has
    // to give the same long-lived table at every call.
    for (const Operation& op : Operations())
        if (flag == op.flag) return &op;
    return nullptr;
}

// The operations whose parameter k has the flag, with k.
std::vector<std::pair<const Operation*, size_t>> ParameterOwners(const std::string& flag)
{
    // Several operations may share one parameter flag, hence a list; which owner is meant is
    // settled by the preceding step. Parameters without a flag of their own are passed over, and
    // an empty list means that the name is no parameter flag.
    std::vector<std::pair<const Operation*, size_t>> owners;
    for (const Operation& op : Operations())
        for (size_t k = 0; k < op.parameters.size(); ++k)
            if (op.parameters[k].flag && flag == op.parameters[k].flag) owners.push_back({&op, k});
    return owners;
}

// ParseBatchArgs uses this count to decide whether parameter flags may follow a step, and whether
// further ones may follow the first.
int FlaggedParameters(const Operation& op)
{
    int n = 0;
    for (const Parameter& p : op.parameters) n += p.flag != nullptr;
    return n;
}

// Where a parameter's flag may be: "--laplacian N", "--noise-gauss K (or its
// other options)".
std::string Follows(const Operation& op)
{
    return op.Synopsis() + (FlaggedParameters(op) > 1 ? " (or its other options)" : "");
}

// What a flag needs, as said when its value is missing.
std::string Missing(const Parameter& p)
{
    return p.kind == ParameterKind::Choice ? RangeText(p) : p.missing;
}

// Reads text into *out by the parameter's kind and range; false with the
// message on a value it does not take.
bool ParseParameter(const std::string& flag, const Parameter& p, const char* text, ParameterValue* out,
                    std::string* error)
{
    // Set before the text is checked, and a number out of range is likewise left in out->number.
    // The value is thus meaningful only when the result is true; ParseBatchArgs gives up on false.
    out->given = true;
    switch (p.kind) {
    case ParameterKind::Seed: {
        unsigned long long seed = 0;
        if (ParseSeed(text, &seed)) {
            out->seed = seed;
            return true;
        }
        *error = flag + " needs a whole number " + RangeText(p) + ", got '" + text + "'";
        return false;
    }
    case ParameterKind::Choice:
        for (size_t i = 0; i < p.choices.size(); ++i)
            if (std::strcmp(text, p.choices[i]) == 0) {
                // The position in p.choices is what is stored, so the order of the choices in the
                // table carries meaning. The match is exact, including case.
                out->choice = static_cast<int>(i);
                return true;
            }
        *error = flag + " takes " + RangeText(p) + ", got '" + text + "'";
        return false;
    case ParameterKind::Number:
        if (ParseFinite(text, &out->number) && out->number >= p.min && out->number <= p.max) return true;
        {
            // "a fraction from 0 to 1"; an open end needs "finite" said.
            const bool closed = std::isfinite(p.min) && std::isfinite(p.max);
            // With both ends open, RangeText is left out, since "finite" and the noun already say
            // it all. With one open end both "finite" and the range appear; with two closed ends
            // the range alone is enough.
            const bool open = !std::isfinite(p.min) && !std::isfinite(p.max);
            *error = flag + " needs a " + (closed ? "" : "finite ") + p.noun + (open ? "" : " " + RangeText(p)) +
                     ", got '" + text + "'";
        }
        return false;
    }
    return false;
}

// The usage's lines of one flag: its synopsis, the text from column 23 (on
// the next line when the synopsis reaches it), and the text's other lines.
void UsageEntry(std::string* out, const std::string& head, const std::string& text)
{
    // The same column as in the handwritten part of BatchUsage, so that the operations and the
    // options line up. Changing it here means realigning the text there.
    const size_t column = 23;
    std::string line = head;
    // At least one blank must stand between synopsis and text: a head of 22 characters still
    // shares the line, one of 23 goes on a line of its own.
    if (line.size() + 1 > column) {
        *out += line + "\n";
        line.clear();
    }
    // Pads the head to the column, or, when the head was already printed and the line cleared,
    // makes a line of 23 blanks.
    line.resize(column, ' ');
    size_t start = 0;
    // The loop has no condition because the last piece has no newline after it: it is printed
    // first and the npos test then ends the loop. An empty text therefore still prints its head.
    for (size_t end = text.find('\n'); ; end = text.find('\n', start)) {
        *out += line + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
        line.assign(column, ' ');
    }
}

std::string OperationsUsage()
{
    std::string out;
    for (const Operation& op : Operations()) {
        // The operation's own text is expanded with the parameter that its flag takes, if there is
        // one; the parameters with flags of their own follow, indented two columns deeper and
        // expanded with themselves.
        UsageEntry(&out, "  " + op.Synopsis(), ExpandText(op.usage, op, op.FlagValue(), ""));
        for (const Parameter& p : op.parameters) {
            if (p.flag)
                UsageEntry(&out, std::string("    ") + p.flag + " " + p.metavar, ExpandText(p.help, op, &p, ""));
        }
    }
    return out;
}

// A text of the table on one markdown line: lines joined, '|' escaped.
std::string MarkdownCell(const std::string& text)
{
    // A raw newline would end the table row, and an unescaped '|' would start a new cell, even
    // between backquotes.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += ' ';
        else if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

// "L any finite number, default 0.1", "K from 0 up (mean edge lengths), 0.3
// for key `g`".
std::string ValueLine(const Operation& op, const Parameter& p)
{
    std::string line = std::string(p.metavar) + " " + RangeText(p);
    // An empty unit means none; the pointer itself must not be null.
    if (*p.unit) line += std::string(" (") + p.unit + ")";
    const std::string value = ExpandText("{default}", op, &p, "");
    // The order of the cases decides the wording. A parameter with its own flag shows its default,
    // except a seed, for which no default is printed here. One without a flag shows the value used
    // by the viewer's key, unless the viewer holds that value itself.
    if (p.flag && p.kind != ParameterKind::Seed) line += ", default " + value;
    else if (p.viewerHeld) line += ", the viewer's amplitude for key `" + op.key.Name() + "`";
    else if (!p.flag && op.key.Assigned()) line += ", " + value + " for key `" + op.key.Name() + "`";
    return line;
}

// One row: the synopsis; the usage text, each parameter's flag and text, the
// values' ranges and what the viewer has of it, parted by line breaks.
std::string OperationsMarkdown()
{
    std::string out = "| operation | effect (viewer key) |\n|---|---|\n";
    for (const Operation& op : Operations()) {
        std::string synopsis = op.Synopsis();
        for (const Parameter& p : op.parameters)
            if (p.flag) synopsis += std::string(" [") + p.flag + " " + p.metavar + "]";
        // The backquote passed to ExpandText here and below takes the place of the empty string in
        // OperationsUsage; the texts of the table are otherwise the same in both.
        std::string effect = ExpandText(op.usage, op, op.FlagValue(), "`");
        for (const Parameter& p : op.parameters) {
            if (p.flag)
                effect += std::string("<br>`") + p.flag + " " + p.metavar + "` " + ExpandText(p.help, op, &p, "`");
        }
        std::vector<std::string> values;
        // The pass count is no entry of op.parameters, so its range is written here, with the
        // limit that ParseCount enforces.
        if (op.inPasses) values.push_back("N from 0 to " + std::to_string(INT_MAX));
        for (const Parameter& p : op.parameters) values.push_back(ValueLine(op, p));
        // The first value brings the line break and the heading, later ones a semicolon; an
        // operation without values gets neither.
        for (size_t i = 0; i < values.size(); ++i) effect += (i ? "; " : "<br>Values: ") + values[i];
        std::string viewer;
        if (op.key.Assigned())
            viewer = "key `" + op.key.Name() + "`" + (op.keyOnBothMeshes ? ", on the original too" : "");
        if (op.menuName) {
            viewer += viewer.empty() ? "menu" : ", menu";
            // Pass counts 20 and 200 give "menu 20 and 200 passes", or ", menu 20 and 200 passes"
            // after a key.
            for (size_t i = 0; i < op.menuPasses.size(); ++i)
                viewer += (i ? " and " : " ") + std::to_string(op.menuPasses[i]);
            viewer += " passes";
        }
        if (!viewer.empty()) effect += "<br>Viewer: " + viewer;
        // Escaping is applied last, to the assembled cells, so that a '|' from any text of the
        // table is covered. The line breaks written as <br> pass through unchanged.
        out += "| `" + MarkdownCell(synopsis) + "` | " + MarkdownCell(effect) + " |\n";
    }
    return out;
}

// The table for programs that drive torvane-batch (torvane-study): a JSON
// array, one object per operation, values in their shortest exact form.
std::string OperationsJson()
{
    // JSON has no infinity, so an open end of a range becomes null. to_chars without a precision
    // gives the shortest text that reads back as the same float, 0.1 rather than 0.100000001, and
    // ignores the locale; 32 characters are ample for that.
    const auto number = [](float v) {
        if (!std::isfinite(v)) return std::string("null");
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, v);
        return std::string(text, r.ptr);
    };
    // A null pointer, such as the flag of a parameter that has none, becomes null without quotes.
    // Other text goes out unescaped, so names, flags and choices in the table must contain no
    // quote, backslash or control character.
    const auto quoted = [](const char* text) { return text ? "\"" + std::string(text) + "\"" : std::string("null"); };
    std::string out = "[";
    for (const Operation& op : Operations()) {
        // The text starts as "[", of length 1, so the first operation gets no comma.
        if (out.size() > 1) out += ",";
        out += "\n{\"name\":" + quoted(op.name) + ",\"flag\":" + quoted(op.flag) +
               ",\"passes\":" + (op.inPasses ? "true" : "false") + ",\"parameters\":[";
        for (size_t i = 0; i < op.parameters.size(); ++i) {
            const Parameter& p = op.parameters[i];
            // Indexed by the numeric value of ParameterKind, so the words must stay in the order
            // of its enumerators, and a new kind needs a word here.
            static const char* const kinds[] = {"number", "choice", "seed"};
            out += std::string(i ? "," : "") + "{\"name\":" + quoted(p.name) + ",\"flag\":" + quoted(p.flag) +
                   ",\"kind\":\"" + kinds[static_cast<int>(p.kind)] + "\"";
            if (p.kind == ParameterKind::Number)
                out += ",\"default\":" + number(p.defaultValue) + ",\"min\":" + number(p.min) +
                       ",\"max\":" + number(p.max);
            if (p.kind == ParameterKind::Choice) {
                out += ",\"choices\":[";
                for (size_t c = 0; c < p.choices.size(); ++c) out += (c ? "," : "") + quoted(p.choices[c]);
                out += "]";
            }
            out += "}";
        }
        out += "]}";
    }
    return out + "\n]\n";
}

} // namespace

// Returns true with *options filled, or false with *error set and *options possibly half filled.
// The options are reset first, because steps are appended and would otherwise add to those of an
// earlier call. When help, version or one of the table listings is requested it returns true
// without an input, so the caller has to look at those before using the rest.
bool ParseBatchArgs(int argc, const char* const* argv, BatchOptions* options, std::string* error)
{
    *options = BatchOptions();
    if (argc == 2 && std::strcmp(argv[1], "--operations-markdown") == 0) {
        options->operationsMarkdown = true;
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--operations-json") == 0) {
        options->operationsJson = true;
        return true;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        options->version = true;
        return true;
    }
    // Help is looked for before anything else is parsed, so it wins over mistakes elsewhere on the
    // line. The search stops at "--", after which "-h" is a file name.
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
    // The most recent option that affects pictures, --zoom and --colour included, kept so that the
    // final check can name it.
    std::string viewOption;
    bool onlyFiles = false;
    // The step whose parameters' flags may come next.
    const Operation* followed = nullptr;
    bool seenGroundTruth = false, seenErrors = false, seenFeatureAngle = false;
    for (int i = 1; i < argc; ++i) {
        // Taking followed and clearing it at every argument makes "directly after" hold: a file
        // name or another option in between ends the chain, and only the branches for operations
        // and their parameters set it again.
        const Operation* before = followed;
        followed = nullptr;
        const char* text = argv[i];
        // A lone "-" and an empty argument are taken as the input name, as is anything after "--",
        // whatever it starts with.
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
        // On success value points into argv. Taking the next argument advances i, so the main loop
        // does not see it again. An inline value is accepted as it is, even when empty or starting
        // with '-', which is how a file name such as "-a.ply" can be given: "--output=-a.ply".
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
        // For options that name one file: a second use is an error rather than an override, and an
        // empty name, as from "--series=", is refused here. The target is written only after these
        // checks.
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
        // Refuses "--flat=1" and the like instead of dropping the value; even an empty value after
        // '=' counts.
        auto noValue = [&]() {
            if (!arg.inlineValue) return true;
            *error = name + " takes no value";
            return false;
        };

        const std::vector<std::pair<const Operation*, size_t>> owners = ParameterOwners(name);
        // Operation flags are tried first, so a name that is both an operation's flag and a
        // parameter's flag means the operation.
        if (const Operation* op = OperationForFlag(name)) {
            BatchStep step;
            step.op = op;
            // One value per parameter, in the order of op->parameters; later flags overwrite
            // single entries by that index, and what is not given keeps its default.
            step.values = DefaultValues(*op);
            if (op->inPasses) {
                if (!needValue("a pass count")) return false;
                if (!ParseCount(value, &step.passes)) {
                    *error = name + " needs a whole number of passes from 0 to " + std::to_string(INT_MAX) +
                             ", got '" + value + "'";
                    return false;
                }
            } else if (const Parameter* p = op->FlagValue()) {
                if (!needValue(Missing(*p).c_str())) return false;
                // The value goes into slot 0, so a parameter returned by FlagValue() has to be the
                // first one of its operation.
                if (!ParseParameter(name, *p, value, &step.values[0], error)) return false;
            } else if (!noValue()) {
                return false;
            }
            options->steps.push_back(step);
            if (FlaggedParameters(*op) > 0) followed = op;
        } else if (!owners.empty()) {
            // The value is taken before the position is checked, so a missing value is reported
            // first. As the owner is not known yet, the wording comes from the first operation
            // that has this flag.
            if (!needValue(Missing(owners[0].first->parameters[owners[0].second]).c_str())) return false;
            // A parameter belongs to the step right before it, so that every
            // step of a sequence can have its own.
            const std::pair<const Operation*, size_t>* owner = nullptr;
            for (const auto& o : owners)
                if (o.first == before) owner = &o;
            if (!owner) {
                *error = name + " must directly follow ";
                for (size_t k = 0; k < owners.size(); ++k)
                    *error += (k ? " or " : "") + Follows(*owners[k].first);
                return false;
            }
            const Parameter& p = before->parameters[owner->second];
            // When an owner was found, before is the operation of the last step: followed is set
            // as a step is appended and survives only through that step's own parameter flags.
            // steps.back() is therefore the right step, and not empty.
            if (!ParseParameter(name, p, value, &options->steps.back().values[owner->second], error)) return false;
            // With two flagged parameters A and B, "--op --A 1 --B 2" works because the chain
            // stays open after A; a repeated flag then overwrites the earlier value. With a single
            // one the chain closes, and a repetition is refused as misplaced.
            if (FlaggedParameters(*before) > 1) followed = before;
        } else if (name == "--ground-truth") {
            if (!needFile(&options->groundTruth, &seenGroundTruth)) return false;
        } else if (name == "--errors") {
            if (!needFile(&options->errors, &seenErrors)) return false;
            // Checked while parsing, so that a wrong extension is reported before any mesh is
            // loaded.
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
            // Recorded separately because the angle has a default, from which the value alone
            // could not show that the option was given.
            seenFeatureAngle = true;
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
            // needValue would return the same inline text for both angles, so this form is
            // refused. As separate arguments "--spin 30 -45" works, since LooksLikeOption lets a
            // '-' before a digit pass as a value.
            if (arg.inlineValue) {
                *error = "--spin takes its two angles as separate arguments: --spin X Y";
                return false;
            }
            // Collected locally so that the options change only when both angles are good.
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
        } else if (name == "--zoom") {
            if (!needValue("a magnification")) return false;
            if (!ParseFinite(value, &options->zoom) || !(options->zoom >= 0.01f) || options->zoom > 100.0f) {
                *error = std::string("--zoom needs a magnification from 0.01 to 100, got '") + value + "'";
                return false;
            }
            seenView = true;
            viewOption = name;
        } else if (name == "--colour") {
            if (!needValue("angle, distance or file")) return false;
            if (std::strcmp(value, "angle") != 0 && std::strcmp(value, "distance") != 0 &&
                std::strcmp(value, "file") != 0) {
                *error = std::string("--colour takes 'angle', 'distance' or 'file', got '") + value + "'";
                return false;
            }
            options->colour = value;
            seenView = true;
            viewOption = name;
        } else if (name == "--colour-range") {
            if (!needValue("a range")) return false;
            // Zero is refused, which lets the check after the loop read any value above 0 as "the
            // option was given".
            if (!ParseFinite(value, &options->colourRange) || !(options->colourRange > 0.0f)) {
                *error = std::string("--colour-range needs a number above 0, got '") + value + "'";
                return false;
            }
        } else if (name == "--quiet" || name == "-q") {
            if (!noValue()) return false;
            options->quiet = true;
        } else if (name == "--plain") {
            if (!noValue()) return false;
            options->plain = true;
        } else if (name == "--memory-budget") {
            if (!needValue("a size such as 4G")) return false;
            if (!ParseMemorySize(value, &options->memoryBudget)) {
                *error = std::string("--memory-budget needs a size: bytes, or a number followed by K, M, G "
                                     "or T, got '") + value + "'";
                return false;
            }
        } else if (name == "--metrics") {
            MetricsFormat format = MetricsFormat::Table;
            // The form can be given only after '='. In "--metrics json" the second word is an
            // ordinary argument and becomes the input file.
            if (arg.inlineValue) {
                if (std::strcmp(arg.inlineValue, "json") == 0) format = MetricsFormat::Json;
                else if (std::strcmp(arg.inlineValue, "table") != 0) {
                    *error = std::string("--metrics takes 'table' or 'json', got '") +
                             arg.inlineValue + "'";
                    return false;
                }
            }
            // Repeating the same form is harmless and accepted; asking for both forms is refused,
            // because one field holds the choice.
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
    // When both options are present without a ground truth, the message names --errors.
    if ((seenErrors || seenFeatureAngle) && !seenGroundTruth) {
        *error = std::string(seenErrors ? "--errors" : "--feature-angle") + " needs --ground-truth FILE";
        return false;
    }
    // These two modes compare against a reference and so can use the ground truth; 'file' shows
    // stored colours and does not count as a use of it.
    const bool errorColours = options->colour == "angle" || options->colour == "distance";
    // A ground truth that nothing would report is refused rather than loaded in vain.
    if (seenGroundTruth && options->metrics == MetricsFormat::None && !seenSeries && !seenErrors && !errorColours) {
        *error = "--ground-truth needs --metrics, --series or --errors (or --colour angle|distance) to report "
                 "the measures";
        return false;
    }
    if (options->colourRange > 0.0f && !errorColours) {
        *error = "--colour-range needs --colour angle or --colour distance";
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
    // The snapshot options may come before or after the view options, so this can be decided only
    // here. --colour-range needs no entry of its own: it requires --colour, which sets seenView.
    if (seenView && !seenSnapshot && !seenOriginal) {
        *error = viewOption + " needs --snapshot FILE.png or --snapshot-original FILE.png";
        return false;
    }
    return true;
}

// The text is built at the first call and kept in a static string, so the returned pointer stays
// valid after the call and must not be freed. The operations part comes from OperationsUsage; the
// options part is written by hand and has to be kept in step with ParseBatchArgs.
const char* BatchUsage()
{
    static const std::string usage = std::string(
           "Usage: torvane-batch INPUT [OPERATION ...] [-o OUTPUT] [options]\n"
           "\n"
           "Loads INPUT (PLY, OBJ, OFF or STL) as the viewer does at start (reader,\n"
           "adjacency, normalisation to radius 1, normals), keeps it as the original and\n"
           "applies the operations to a working copy, in the order given. Noise\n"
           "amplitudes, metrics and pictures are in that normalised space, as in the\n"
           "viewer; -o and the ground-truth measures use the input's units.\n"
           "\n"
           "Operations (each may be repeated):\n") +
           OperationsUsage() +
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
           "  --zoom F             pictures magnified F times, the eye at distance 3 / F\n"
           "                       (default 1, the viewer's start; its Up key once is 1.5)\n"
           "  --colour MODE        pictures coloured as the viewer's key 'c' does: 'angle',\n"
           "                       each face's normal error, 'distance', each point's\n"
           "                       distance, against the ground truth when given or else\n"
           "                       the original, with a colour bar; 'file', the file's own\n"
           "                       point colours\n"
           "  --colour-range R     the colour bar's top: degrees for angle (default 30),\n"
           "                       mean edge lengths for distance (default 0.3)\n"
           "  -q, --quiet          do not print the reader's report of the file\n"
           "  --plain              run every operation by its plain path, the formula as\n"
           "                       written, to check the fast one by (slower, same bits)\n"
           "  --memory-budget SIZE the memory that the lists built from the mesh may take\n"
           "                       (512M, 8G; default 256 MiB + 256 bytes a face corner,\n"
           "                       at most 3/4 of this machine's memory); also set by the\n"
           "                       environment variable TORVANE_MEMORY_BUDGET\n"
           "  -h, --help           print this text and exit\n"
           "  --version            print the version and exit\n"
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
    return usage.c_str();
}

// Built once and owned by the static string, as in BatchUsage; the caller only reads it.
const char* BatchOperationsMarkdown()
{
    static const std::string markdown = OperationsMarkdown();
    return markdown.c_str();
}

// Kept in a static string as well, because a pointer into a local one would dangle on return.
const char* BatchOperationsJson()
{
    static const std::string json = OperationsJson();
    return json.c_str();
}
