#ifndef TORVANE_MEASURE_POINTSTARS_H
#define TORVANE_MEASURE_POINTSTARS_H

#include <cstdint>
#include <vector>

#include "measure/SpatialOrder.h"
#include "measure/UninitializedArray.h"

// The faces at every point: for point p, the places k in a FaceLists of the
// faces of three corners or more that name it, ascending, a face once per
// corner that names p. A point with a star is a corner of a triangle.
struct PointStars {
    std::vector<uint32_t> begin;  // points + 1 offsets
    UninitializedArray<uint32_t> faces;

    std::size_t Points() const { return begin.empty() ? 0 : begin.size() - 1; }
    const uint32_t* First(uint32_t p) const { return faces.data() + begin[p]; }
    const uint32_t* Last(uint32_t p) const { return faces.data() + begin[p + 1]; }
};

// The stars of points 0 .. nPoints-1 over lists, whose corners must be below
// nPoints. On threads; the same stars whatever their number.
PointStars StarsOf(const FaceLists& lists, int nPoints);

#endif
