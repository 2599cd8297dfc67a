/*
 * Runs a filter step pass by pass so the observer sees each intermediate mesh; other steps never
 * reach it.
 */
#include "batch/BatchPipeline.h"

void ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, const PassObserver& observer)
{
    if (!IsFilterStep(step.op)) {
        ApplyMeshStep(mesh, step.op, step.value);
        return;
    }
    for (int pass = 1; pass <= step.passes; ++pass) {
        ApplyMeshStep(mesh, step.op, step.value);
        if (observer) observer(step, pass);
    }
}
