#ifndef TORVANE_FILTERS_TAUBINFILTER_H
#define TORVANE_FILTERS_TAUBINFILTER_H

#include "mesh/MeshAdjacent.h"

// One pass of Taubin's lambda|mu smoothing (Taubin 1995, "A signal processing
// approach to fair surface design"): a uniform Laplacian step by lambda, then
// one by mu,
//     p <- p + lambda L(p),   then   p <- p + mu L(p),
//     L(p) = (1 / K) sum_q (q - p) over the K neighbours q of p,
// with mu < -lambda < 0, so that the second, negative step gives back the
// shrinkage of the first while the pair still damps the high frequencies
// (pass-band frequency k_PB = 1 / lambda + 1 / mu, about 0.11 with the
// defaults). Each step is exactly CMeshAdjacent::LaplacianFilter, its
// ComputeNormals included. Nothing happens without adjacency; both paths give
// the same bits.

const float kTaubinLambda = 0.5f;
const float kTaubinMu = -0.53f;

// The two steps by filters/LaplacianPlain.h.
void TaubinFilterPlain(CMeshAdjacent* mesh, float lambda = kTaubinLambda, float mu = kTaubinMu);
// The two steps by CMeshAdjacent::LaplacianFilter, in parts on threads.
void TaubinFilter(CMeshAdjacent* mesh, float lambda = kTaubinLambda, float mu = kTaubinMu);

#endif
