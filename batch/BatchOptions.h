#ifndef TORVANE_BATCH_BATCHOPTIONS_H
#define TORVANE_BATCH_BATCHOPTIONS_H

#include <string>
#include <vector>

#include "mesh/MeshPipeline.h"

// One operation of the command line, applied to the working copy in order:
// the steps of the viewer's commands.
using BatchOp = MeshStep;

struct BatchStep {
    BatchOp op;
    int passes;   // Median, Weighted and Laplacian: the pass count (0 allowed); 1 otherwise
    float value;  // Noise: the amplitude; Laplacian: the step fraction; 0 otherwise
};

enum class MetricsFormat { None, Table, Json };

struct BatchOptions {
    std::string input;
    std::string output;  // empty: nothing is written
    bool ascii = false;
    MetricsFormat metrics = MetricsFormat::None;
    bool quiet = false;
    bool help = false;
    std::vector<BatchStep> steps;
};

// Parses argv[1..argc-1]. --help (or -h) anywhere before "--" wins over
// everything else and sets only help. On success returns true with *options
// filled. On a bad option or value returns false with a one-line message
// (no program name, no line end) in *error; *options is then unspecified.
// Counts are whole decimal numbers from 0 to INT_MAX; amplitudes and fractions
// are finite numbers in the C strtof syntax. Files are not opened here.
bool ParseBatchArgs(int argc, const char* const* argv, BatchOptions* options, std::string* error);

// The --help text: every option, one line end at the end of each line.
const char* BatchUsage();

#endif
