#ifndef TORVANE_FILTERS_MEDIANFILTERPLAIN_H
#define TORVANE_FILTERS_MEDIANFILTERPLAIN_H

#include "mesh/MeshAdjacent.h"

// One pass of the mesh median filter of face normals (Yagou, Ohtake and
// Belyaev 2002), written to be read first; MedianFilter
// (filters/MedianFilter.h) gives the same bits, faster.
//
// 1. Faces in index order; a face j with edge neighbours gathers its
//    candidates: its edge neighbours (PolygonAdj(j).lPolygons, in list
//    order), then every other face that names one of its corners, corners
//    in slot order and each corner's faces (VertexAdj) ascending, each face
//    once and never j itself. weighted counts the edge neighbours twice.
//    Each candidate's angle to j's normal is acos of their dot product
//    clamped to [-1, 1] (MedianKey); the pick is the entry at position N / 2
//    of the N entries sorted stably by angle (MedianSelectPlain, the one tie
//    rule). j takes the pick's normal at once: later faces see it.
// 2. Every vertex moves towards the planes of its faces through their
//    centroids, along their filtered normals, weighted by area
//    (VertexStagePlain, filters/VertexStage.h).
// 3. ComputeNormals.
// Nothing happens without adjacency.
void MedianFilterPlain(CMeshAdjacent* mesh, bool weighted);

// Stage 1 alone: MedianFilterNormals' bits.
void MedianFilterNormalsPlain(CMeshAdjacent* mesh, bool weighted);

#endif
