/*
 * Forwards the shared mesh commands to the mesh's own methods and keeps no state of its own.
 */
#include "mesh/MeshPipeline.h"

void LoadAsViewer(CMeshAdjacent* mesh, const char* path)
{
    mesh->Load(path);
    // Must precede ComputeNormals: for an over-wide box it zeroes non-finite normals, which would
    // otherwise persist.
    mesh->Normalisation(1.0f);
    mesh->ComputeNormals();
}

void ApplyMeshStep(CMeshAdjacent* mesh, MeshStep step, float value)
{
    switch (step) {
    case MeshStep::Noise: mesh->Noise(value); return;
    case MeshStep::Median: mesh->MedianFilter(false); return;
    case MeshStep::Weighted: mesh->MedianFilter(true); return;
    case MeshStep::Laplacian: mesh->LaplacianFilter(value); return;
    case MeshStep::Flip: mesh->FlipNormals(); return;
    case MeshStep::Normalise: mesh->Normalisation(1.0f); return;
    }
}
