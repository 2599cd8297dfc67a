#ifndef TORVANE_FILTERS_MEANFILTER_H
#define TORVANE_FILTERS_MEANFILTER_H

#include "mesh/MeshAdjacent.h"

// One pass of the mean filter of face normals (Yagou, Ohtake and Belyaev
// 2002, "Mesh smoothing via mean and median filtering applied to face
// normals"): the mesh median filter with the area-weighted mean of the
// neighbours' normals in place of their median,
//     n_j <- normalise(sum_{f in N(j)} A_f m_f),
// N(j) the median's neighbourhood of face j (filters/NeighbourFaces.h: edge
// neighbours, then the faces that share only a corner, never j itself), m_f
// face f's normal as stored when face j's turn comes and A_f its area
// (filters/FaceFrames.h) at the start of the pass. The faces take their turn
// in ascending order and each new normal is stored at once, as the median
// does: a face later in the order sees the new normals of the faces before
// it. The sum is taken in float in the order of N(j), as S = S + m_f * A_f;
// a face without edge neighbours, and a face whose sum has a length that
// rounds to 0, keeps its normal. Then the shared vertex stage
// (filters/VertexStage.h) and ComputeNormals.
//
// Nothing happens without adjacency. MeanFilter gives the bits of
// MeanFilterPlain on any number of threads.

// The formula as a loop over the faces.
void MeanFilterPlain(CMeshAdjacent* mesh);
// The neighbourhoods gathered and the frames computed in parts on threads;
// the in-place normal update in face order, on one thread.
void MeanFilter(CMeshAdjacent* mesh);

#endif
