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
// defaults). Each step moves the points exactly as LaplacianFilterPlain
// (filters/LaplacianPlain.h) does, the second from the positions the first
// gave; then one ComputeNormals for the pass. The positions and face normals
// are those of LaplacianFilter(lambda) followed by LaplacianFilter(mu); the
// vertex normals are not, since ComputeNormals adds to a vertex's previous
// normal and a pass calls it once. Nothing happens without adjacency; both
// paths give the same bits.

const float kTaubinLambda = 0.5f;
const float kTaubinMu = -0.53f;

// The two steps as loops over the points, then ComputeNormals.
void TaubinFilterPlain(CMeshAdjacent* mesh, float lambda = kTaubinLambda, float mu = kTaubinMu);
// The same in parts on threads, in four lanes where they are compiled in.
void TaubinFilter(CMeshAdjacent* mesh, float lambda = kTaubinLambda, float mu = kTaubinMu);

#endif
