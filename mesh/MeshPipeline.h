#ifndef TORVANE_MESH_MESHPIPELINE_H
#define TORVANE_MESH_MESHPIPELINE_H

#include "mesh/MeshAdjacent.h"

// What the viewer's keys and menu and torvane-batch's operations do to a
// mesh, in one place, so that the same commands give the same mesh bit for
// bit in both programs.

// The Laplacian's step fraction: the viewer's keys and menu always pass it,
// torvane-batch by default.
constexpr float kLaplacianLambda = 0.1f;

// Loads the file into *mesh as the viewer prepares its loaded mesh at start:
// Load (reader and adjacency, with their report on standard output),
// Normalisation to radius 1, ComputeNormals. A file the reader cannot open or
// parse ends the process with the reader's error and status 1.
void LoadAsViewer(CMeshAdjacent* mesh, const char* path);

enum class MeshStep { Noise, Median, Weighted, Laplacian, Flip, Normalise };

// One application of the step to *mesh: Noise(value), one pass of
// MedianFilter(false) or (true), one pass of LaplacianFilter(value),
// FlipNormals, Normalisation(1). value is ignored by the other steps.
void ApplyMeshStep(CMeshAdjacent* mesh, MeshStep step, float value = 0.0f);

// Median, Weighted and Laplacian run in passes; the others once.
inline bool IsFilterStep(MeshStep step)
{
    return step == MeshStep::Median || step == MeshStep::Weighted || step == MeshStep::Laplacian;
}

#endif
