#ifndef TORVANE_BATCH_BATCHPIPELINE_H
#define TORVANE_BATCH_BATCHPIPELINE_H

#include <functional>

#include "batch/BatchOptions.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/GaussNoise.h"
#include "mesh/MeshPipeline.h"

// Called after every pass of a filter step with the pass number (1-based).
using PassObserver = std::function<void(const BatchStep& step, int pass)>;

// Applies one step to *mesh through ApplyMeshStep, as the viewer's keys do:
// a filter step passes times, any other step once; a Gaussian noise step
// through ApplyGaussNoise.
void ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, const PassObserver& observer = nullptr);

// The Gaussian noise of a step (step.gauss): sigma = step.value times the
// mesh's mean edge length as it is now, stored in *meanEdge.
GaussNoiseReport ApplyGaussNoise(CMeshAdjacent* mesh, const BatchStep& step, double* meanEdge = nullptr);

#endif
