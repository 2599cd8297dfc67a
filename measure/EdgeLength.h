#ifndef TORVANE_MEASURE_EDGELENGTH_H
#define TORVANE_MEASURE_EDGELENGTH_H

#include "mesh/Mesh.h"

// The mean length of the sides of every face (corner k to corner k + 1, the
// last back to the first), in double. An edge that two faces share counts
// for each, so on a closed surface this is the mean over its edges. 0 for a
// mesh without arrays or faces.
double MeanEdgeLength(const CMesh& mesh);

#endif
