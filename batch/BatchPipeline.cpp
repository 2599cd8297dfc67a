/*
 * Runs one step through ApplyOperation: an operation without passes goes once and never reaches
 * the observer, while one in passes reports after each application.
 */
#include "batch/BatchPipeline.h"

#include "measure/EdgeLength.h"

OperationOutcome ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, OperationPath path,
                           const PassObserver& observer)
{
    if (!step.op->inPasses) return ApplyOperation(mesh, *step.op, step.values, path, MeanEdgeLength);
    OperationOutcome outcome;
    for (int pass = 1; pass <= step.passes; ++pass) {
        outcome = ApplyOperation(mesh, *step.op, step.values, path, MeanEdgeLength);
        if (observer) observer(step, pass);
    }
    return outcome;
}
