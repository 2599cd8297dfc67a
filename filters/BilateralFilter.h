#ifndef TORVANE_FILTERS_BILATERALFILTER_H
#define TORVANE_FILTERS_BILATERALFILTER_H

#include "mesh/MeshAdjacent.h"

// One pass of bilateral normal filtering, the local scheme (Zheng, Fu, Au and
// Tai 2011, "Bilateral normal filtering for mesh denoising"): every face's
// normal becomes
//     n_i' = normalise(sum_{j in N(i)} A_j W_c(|c_i - c_j|) W_s(|n_i - n_j|) n_j),
//     W_c(x) = exp(-x^2 / (2 sigma_c^2)),   W_s(x) = exp(-x^2 / (2 sigma_s^2)),
// N(i) the mesh median filter's neighbourhood of face i
// (filters/NeighbourFaces.h: edge neighbours, then the faces that share only
// a corner, never i itself), c_j and A_j face j's centroid and area from its
// first three corners at the start of the pass (filters/FaceFrames.h, the
// median's own), n_j its normal as stored at the start of the pass: every
// face is updated from the previous normals, simultaneously. sigma_c is the
// mean distance between the centroids of edge-adjacent faces at the start of
// the pass (BilateralSigmaC). One pass is one normal update and then the
// shared vertex stage (filters/VertexStage.h, the median's area-weighted
// update, not the paper's own) with ComputeNormals.
//
// The evaluation is fixed, in float. With T_c = 2.0f * sigma_c * sigma_c and
// T_s likewise, each neighbour's exponent is e_j = (d_c . d_c) / T_c +
// (d_s . d_s) / T_s, d_c = c_i - c_j and d_s = n_i - n_j (no square root),
// so that A_j W_c W_s = A_j exp(-e_j). The common factor exp(-e_min), e_min
// the smallest e_j of the face, cancels in the normalisation and is taken
// out: w_j = A_j * std::exp(e_min - e_j), and S = S + n_j * w_j in the order
// of N(i). The nearest neighbour's weight is then its area, where exp(-e_j)
// would underflow for every neighbour of a face folded against all of them
// (its normal more than some 14 sigma_s from theirs) and leave it as it is.
// A face without edge neighbours (as in the median), a face without a finite
// e_j, and a face whose sum has a length that rounds to 0 keep their normals;
// so does every face when sigma_c gives no positive finite T_c (a mesh whose
// edge-adjacent centroids coincide, or without edge-adjacent faces).
//
// Nothing happens without adjacency, nor when T = 2.0f * sigma_s * sigma_s
// is not a positive finite float (sigma_s 0, NaN or infinite, or so far from
// 1 that T leaves the floats; a negative sigma_s acts as its magnitude).
// BilateralFilter gives the bits of BilateralFilterPlain on any number of
// threads.

const float kBilateralSigmaS = 0.35f;

// The formula as a loop over the faces.
void BilateralFilterPlain(CMeshAdjacent* mesh, float sigmaS = kBilateralSigmaS);
// The faces in parts on threads.
void BilateralFilter(CMeshAdjacent* mesh, float sigmaS = kBilateralSigmaS);

// sigma_c of the mesh as it stands: the mean over the edge-adjacent pairs of
// faces, each pair once (i < j, j in PolygonAdj(i).lPolygons), of the
// distance between their centroids, in double from the float centroids,
// summed face by face (each face i's pairs in list order, then the faces'
// sums in ascending i), as a float; 0 without adjacency or without such a
// pair. The same bits on any number of threads.
float BilateralSigmaC(const CMeshAdjacent& mesh);

#endif
