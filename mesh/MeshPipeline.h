#ifndef TORVANE_MESH_MESHPIPELINE_H
#define TORVANE_MESH_MESHPIPELINE_H

#include "mesh/MeshAdjacent.h"

// How the viewer and torvane-batch prepare the mesh they load, in one place,
// so that both start from the same mesh bit for bit. What they then do to it
// is in filters/Operations.h.

// Loads the file into *mesh as the viewer prepares its loaded mesh at start:
// Load (reader and adjacency, with their report on standard output),
// Normalisation to radius 1, ComputeNormals. A file the reader cannot open or
// parse throws torvane::Error with the reader's message.
void LoadAsViewer(CMeshAdjacent* mesh, const char* path);

#endif
