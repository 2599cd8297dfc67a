#ifndef TORVANE_FILTERS_VERTEXSTAGE_H
#define TORVANE_FILTERS_VERTEXSTAGE_H

#include <cstddef>

#include "filters/FaceFrames.h"
#include "mesh/MeshAdjacent.h"

// The vertex update of the mesh median filter of face normals (Yagou,
// Ohtake and Belyaev 2002), which the mean and bilateral filters of face
// normals share: given a filtered normal m_f of every face, every vertex p
// moves to
//     p' = p + (1 / W) S,   W = sum_f A_f,   S = sum_f A_f ((c_f - p) . m_f) m_f,
// the sums running over the faces f of its VertexAdj(v).lPolygons list in
// list order (a face once per slot that names the vertex), with c_f and A_f
// the centroid and area of face f's first three corners at the start of the
// pass (filters/FaceFrames.h). In float, step by step as the median computes
// it: W = W + A_f and S = S + (m_f * (d . m_f)) * A_f with d = c_f - p, then
// p' = (1 / W) * S + p per component. A vertex whose W is 0 (no faces, or
// only faces of zero area) stays. Every vertex moves from the start
// positions; only x, y and z of the points change. Then ComputeNormals, which
// replaces the filtered normals with those of the moved faces.
//
// VertexStage and VertexStagePlain take m_f from the face records (nx, ny,
// nz) as they stand: after MedianFilterNormals this is the median's own
// vertex stage, the same bits as MedianFilter. Both do nothing without
// adjacency, and give the same bits on any number of threads.

// The loop as written above.
void VertexStagePlain(CMeshAdjacent* mesh);
// In parts on threads.
void VertexStage(CMeshAdjacent* mesh);

// Where the fast stage finds each face's frame (from the start positions)
// and filtered normal when a filter holds them apart from the face records:
// frame[frameStride * f ...] holds x, y, z of c_f and A_f (StoreFrame),
// normal[normalStride * f ...] x, y, z of m_f and a fourth float that may be
// read and is never used (the stage reads whole rows of four).
struct FaceData {
    const float* frame;
    std::size_t frameStride;
    const float* normal;
    std::size_t normalStride;
};

// The fast stage on such data, then ComputeNormals. Needs HasAdjacency().
void VertexStageFrom(CMeshAdjacent* mesh, const FaceData& data);

#endif
