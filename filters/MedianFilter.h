#ifndef TORVANE_FILTERS_MEDIANFILTER_H
#define TORVANE_FILTERS_MEDIANFILTER_H

#include "filters/MedianPlan.h"
#include "mesh/MeshAdjacent.h"

// The mesh median filter of face normals (Yagou, Ohtake and Belyaev 2002),
// one pass: every face with edge neighbours takes the normal at position
// N / 2 of its N candidates ordered by angle to its own normal (the tie rule
// of filters/MedianSelect.h), stored at once so that later faces see it;
// then every vertex moves towards the planes of its faces, weighted by area
// (filters/VertexStage.h); then ComputeNormals. weighted counts the edge
// neighbours twice. The candidates of a face are every other face that names
// one of its corners: its edge neighbours first, then the rest in order of
// first occurrence (filters/MedianCandidates.h). Does nothing without
// adjacency.
//
// filters/MedianFilterPlain.h is the same filter written to be read; these
// give its bits on every path. What they keep from pass to pass (the
// candidate lists and more) lives in the mesh's MedianPlan and goes with
// its adjacency.
//
// A pass whose candidates are gathered (fans, books) gives up when
// MedianStopRequest() is set, the mesh as it was (filters/MedianCost.h,
// which also estimates a pass's cost beforehand).
void MedianFilter(CMeshAdjacent* mesh, bool weighted);
// The first stage alone: the faces' normals filtered, positions as they are.
void MedianFilterNormals(CMeshAdjacent* mesh, bool weighted);

// The same on the path given rather than the one chosen, for tests and
// benchmarks; every path runs on every mesh (the plan builds what it needs)
// and gives the same bits.
void MedianFilter(CMeshAdjacent* mesh, bool weighted, MedianPath path);
void MedianFilterNormals(CMeshAdjacent* mesh, bool weighted, MedianPath path);

// The path the next pass on mesh (with adjacency) takes: MedianPlan::Choose.
MedianPath ChooseMedianPath(CMeshAdjacent* mesh);

#endif
