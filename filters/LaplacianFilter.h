#ifndef TORVANE_FILTERS_LAPLACIANFILTER_H
#define TORVANE_FILTERS_LAPLACIANFILTER_H

#include "mesh/MeshAdjacent.h"

// One pass of uniform Laplacian smoothing with step fraction lambda: every
// vertex moves lambda of the way towards the average of its neighbouring
// vertices, all from their positions at the start of the pass; then
// ComputeNormals. The same bits as LaplacianFilterPlain
// (filters/LaplacianPlain.h), which states it step by step. Does nothing
// without adjacency.
void LaplacianFilter(CMeshAdjacent* mesh, float lambda);

#endif
