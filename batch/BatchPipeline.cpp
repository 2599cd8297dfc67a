#include "batch/BatchPipeline.h"

void LoadAsViewer(CMeshAdjacent* mesh, const char* path)
{
    mesh->Load(path);
    mesh->Normalisation(1.0f);
    mesh->ComputeNormals();
}

void ApplyStep(CMeshAdjacent* mesh, const BatchStep& step, const PassObserver& observer)
{
    switch (step.op) {
    case BatchOp::Noise:
        mesh->Noise(step.value);
        return;
    case BatchOp::Flip:
        mesh->FlipNormals();
        return;
    case BatchOp::Normalise:
        mesh->Normalisation(1.0f);
        return;
    case BatchOp::Median:
    case BatchOp::Weighted:
    case BatchOp::Laplacian:
        break;
    }
    for (int pass = 1; pass <= step.passes; ++pass) {
        if (step.op == BatchOp::Laplacian) mesh->LaplacianFilter(step.value);
        else mesh->MedianFilter(step.op == BatchOp::Weighted);
        if (observer) observer(step, pass);
    }
}
