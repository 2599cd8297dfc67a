#ifndef TORVANE_BATCH_BATCHPIPELINE_H
#define TORVANE_BATCH_BATCHPIPELINE_H

#include <functional>

#include "batch/BatchOptions.h"
#include "mesh/MeshAdjacent.h"

// Loads the file into *mesh exactly as the viewer prepares its loaded mesh at
// start: Load (reader and adjacency, with their report on standard output),
// Normalisation to radius 1, ComputeNormals. A file the reader cannot open or
// parse ends the process with the reader's error and status 1.
void LoadAsViewer(CMeshAdjacent* mesh, const char* path);

// Called after every pass of a filter step with the pass number (1-based).
using PassObserver = std::function<void(const BatchStep& step, int pass)>;

// Applies one step to *mesh with the library's own operations, the same calls
// the viewer's keys make: Noise(value), MedianFilter(false) or (true) passes
// times, LaplacianFilter(value) passes times, FlipNormals, Normalisation(1).
void ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, const PassObserver& observer = nullptr);

#endif
