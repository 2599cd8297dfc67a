#include "batch/BatchPipeline.h"

#include "measure/EdgeLength.h"

GaussNoiseReport ApplyGaussNoise(CMeshAdjacent* mesh, const BatchStep& step, double* meanEdge)
{
    const double edge = MeanEdgeLength(*mesh);
    if (meanEdge) *meanEdge = edge;
    GaussNoise params;
    params.sigma = static_cast<float>(static_cast<double>(step.value) * edge);
    params.direction = step.randomDirection ? NoiseDirection::Random : NoiseDirection::Normal;
    params.fraction = step.fraction;
    params.reseed = step.seeded;
    if (step.seeded) params.seed = step.seed;
    return AddGaussNoise(mesh, params);
}

void ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, const PassObserver& observer)
{
    if (step.op == BatchOp::Noise && step.gauss) {
        ApplyGaussNoise(mesh, step);
        return;
    }
    if (!IsFilterStep(step.op)) {
        ApplyMeshStep(mesh, step.op, step.value);
        return;
    }
    for (int pass = 1; pass <= step.passes; ++pass) {
        ApplyMeshStep(mesh, step.op, step.value);
        if (observer) observer(step, pass);
    }
}
