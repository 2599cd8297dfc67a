#ifndef TORVANE_BATCH_BATCHOPTIONS_H
#define TORVANE_BATCH_BATCHOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "filters/Operations.h"

// One operation of the command line, applied to the working copy in order:
// an operation of the table (filters/Operations.h) with its values.
struct BatchStep {
    const Operation* op = nullptr;
    int passes = 1;  // an operation in passes: its pass count (0 allowed); 1 otherwise
    // In the order of op->parameters: the defaults, with given set for the
    // values the command line gave.
    OperationValues values{};
};

enum class MetricsFormat { None, Table, Json };

struct BatchOptions {
    std::string input;
    std::string output;  // empty: nothing is written
    bool ascii = false;
    bool unitSphere = false;  // write the normalised positions instead of the input's
    MetricsFormat metrics = MetricsFormat::None;
    std::string series;  // empty: no series; ".jsonl" ending: JSON lines, else CSV
    int every = 1;       // passes between two records of the series
    std::string snapshot;          // picture of the working copy at the end
    std::string snapshotOriginal;  // picture of the original
    bool flat = false;             // pictures lit with the face normals
    float spinX = 0.0f;
    float spinY = 0.0f;
    int width = 800;
    int height = 600;
    float zoom = 1.0f;         // --zoom: pictures magnified by it, the eye at 3 / zoom
    std::string colour;        // --colour: "angle", "distance" or "file"; empty: the plain look
    float colourRange = 0.0f;  // --colour-range, in degrees or mean edge lengths; 0: the mode's default
    bool quiet = false;
    bool plain = false;  // every operation by its plain path
    uint64_t memoryBudget = 0;  // --memory-budget in bytes (support/MemoryBudget.h), 0 when not given
    bool help = false;
    bool operationsMarkdown = false;  // print the README's table of operations
    bool operationsJson = false;      // print the table of operations as JSON
    bool version = false;             // --version as the only argument
    std::string groundTruth;  // empty: measured against the original only
    float featureAngleDeg = 30.0f;
    std::string errors;       // per-face and per-point errors against the ground truth
    std::vector<BatchStep> steps;
};

// The largest picture side --size accepts.
constexpr int kMaxPictureSide = 16384;

// Parses argv[1..argc-1]. --help (or -h) anywhere before "--" wins over
// everything else and sets only help; --operations-markdown as the only
// argument sets only operationsMarkdown, --operations-json only operationsJson
// (neither is in the usage). On success
// returns true with *options filled. On a bad option or value returns false
// with a one-line message (no program name, no line end) in *error; *options
// is then unspecified.
// The operations' flags and their parameters' flags are those of the table:
// a parameter's flag follows its operation's flag directly or, for an
// operation with several, any of them. Counts are whole decimal numbers from
// 0 to INT_MAX (--every from 1); numbers are finite, in the C strtof syntax,
// and within their parameter's range (a value outside it is refused with the
// range named); --feature-angle takes an angle from 0 to 180, --seed a whole
// number below 2^64. A value taken from the next argument may not look like
// an option ("-o --metrics" is refused; "--noise -0.5" is a value): a file
// name that starts with '-' is given inline, "--output=-name.ply". Files are
// not opened here.
bool ParseBatchArgs(int argc, const char* const* argv, BatchOptions* options, std::string* error);

// The --help text: every option, one line end at the end of each line.
const char* BatchUsage();

// The README's table of operations in markdown, from the table: a header,
// then one row per operation with its synopsis, effect, viewer key, menu
// entries and the ranges of its values.
const char* BatchOperationsMarkdown();

// The same table as one JSON array for programs that drive torvane-batch
// (--operations-json as the only argument, not in the usage): per operation
// its name, flag, whether it runs in passes, and its parameters with their
// flag (null for the value of the operation's own flag), kind and, for a
// number, default and range (null for an open end).
const char* BatchOperationsJson();

#endif
