#ifndef TORVANE_MEASURE_EDGELENGTH_H
#define TORVANE_MEASURE_EDGELENGTH_H

#include <cmath>

#include "mesh/Mesh.h"

// The mean length of the sides of every face (corner k to corner k + 1, the
// last back to the first), in double. An edge that two faces share counts
// for each, so on a closed surface this is the mean over its edges. 0 for a
// mesh without arrays or faces.
double MeanEdgeLength(const CMesh& mesh);

// The length of the side from a to b, in double from the floats: the term
// that MeanEdgeLength sums, for sums of the same sides taken elsewhere.
// P is POINT_PLY or any record with x, y and z.
template <class P>
inline double SideLength(const P& a, const P& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

#endif
