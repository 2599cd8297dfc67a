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
    float value;  // Noise: the amplitude (or the edge factor); Laplacian: the step fraction
    // Noise only: value is a factor of the working copy's mean edge length,
    // turned into the amplitude when the step runs.
    bool perEdge = false;
    // Noise only: Gaussian noise instead, sigma = value x the working copy's
    // mean edge length, along the vertex normals or random directions, on a
    // fraction of the points; seeded reseeds the mesh's generator first.
    bool gauss = false;
    bool randomDirection = false;
    float fraction = 1.0f;
    bool seeded = false;
    unsigned long long seed = 0;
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
    bool quiet = false;
    bool help = false;
    std::string groundTruth;  // empty: measured against the original only
    float featureAngleDeg = 30.0f;
    std::string errors;       // per-face and per-point errors against the ground truth
    std::vector<BatchStep> steps;
};

// The largest picture side --size accepts.
constexpr int kMaxPictureSide = 16384;

// Parses argv[1..argc-1]. --help (or -h) anywhere before "--" wins over
// everything else and sets only help. On success returns true with *options
// filled. On a bad option or value returns false with a one-line message
// (no program name, no line end) in *error; *options is then unspecified.
// Counts are whole decimal numbers from 0 to INT_MAX (--every from 1);
// amplitudes, fractions and angles are finite numbers in the C strtof syntax;
// --noise-gauss takes K >= 0, --impulsive a fraction from 0 to 1,
// --feature-angle an angle from 0 to 180, --seed a whole number below 2^64.
// A value taken from the next argument may not look like an option ("-o
// --metrics" is refused; "--noise -0.5" is a value): a file name that starts
// with '-' is given inline, "--output=-name.ply". Files are not opened here.
bool ParseBatchArgs(int argc, const char* const* argv, BatchOptions* options, std::string* error);

// The --help text: every option, one line end at the end of each line.
const char* BatchUsage();

#endif
