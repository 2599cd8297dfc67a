/*
 * Loads, rescales, then computes normals from the points' final positions.
 */
#include "mesh/MeshPipeline.h"

void LoadAsViewer(CMeshAdjacent* mesh, const char* path)
{
    mesh->Load(path);
    mesh->Normalisation(1.0f);
    mesh->ComputeNormals();
}
