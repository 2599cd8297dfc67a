#ifndef TORVANE_BATCH_BATCHPIPELINE_H
#define TORVANE_BATCH_BATCHPIPELINE_H

#include <functional>

#include "batch/BatchOptions.h"
#include "filters/Operations.h"
#include "mesh/MeshAdjacent.h"

// Called after every pass of a step in passes with the pass number (1-based).
using PassObserver = std::function<void(const BatchStep& step, int pass)>;

// Applies one step to *mesh through the operations table (ApplyOperation),
// as the viewer's keys do: an operation in passes step.passes times, any
// other once, by the path given, with the working copy's mean edge length
// (measure/EdgeLength.h) for the noise stated in it. Returns the outcome of
// the last application (a default one after 0 passes).
OperationOutcome ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, OperationPath path = OperationPath::Fast,
                           const PassObserver& observer = nullptr);

#endif
