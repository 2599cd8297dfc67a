#ifndef TORVANE_FILTERS_LAPLACIANPLAIN_H
#define TORVANE_FILTERS_LAPLACIANPLAIN_H

#include "mesh/MeshAdjacent.h"

// One step of uniform Laplacian smoothing, written to be read first: every
// vertex p with neighbours moves to
//     p' = p + lambda ((1 / K) sum_q (q - p)),
// the sum over its K neighbours q, VertexAdj(v).lVertices in list order (the
// other corners of every face that uses it, each once; for a triangle mesh,
// the vertices joined to it by an edge), every position taken from the start
// of the step. In float: S = S + (q - p), then S / float(K), then
// S * lambda + p. A vertex without neighbours stays; only x, y and z of the
// points change. Then ComputeNormals. The same bits as LaplacianFilter(mesh,
// lambda) (filters/LaplacianFilter.h); nothing happens without adjacency.
void LaplacianFilterPlain(CMeshAdjacent* mesh, float lambda);

// The step alone, without ComputeNormals (a Taubin pass makes two).
void LaplacianStepPlain(CMeshAdjacent* mesh, float lambda);

#endif
