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
    std::vector<uint32_t> range;  // per point its star's first and past-the-end place in faces
    UninitializedArray<uint32_t> faces;

    std::size_t Points() const { return range.size() / 2; }
    const uint32_t* First(uint32_t p) const { return faces.data() + range[2 * std::size_t(p)]; }
    const uint32_t* Last(uint32_t p) const { return faces.data() + range[2 * std::size_t(p) + 1]; }
    bool Empty(uint32_t p) const { return range[2 * std::size_t(p)] == range[2 * std::size_t(p) + 1]; }
};

// The stars of points 0 .. nPoints-1 over lists, whose corners must be below
// nPoints. layout, when not null, is a permutation of the points (such as
// PointsInZOrder) in which the stars are laid out one after the other in
// faces: walks in a spatial order then read nearby stars from nearby memory.
// The stars are the same with any layout. On threads; the same stars
// whatever their number.
PointStars StarsOf(const FaceLists& lists, int nPoints, const std::vector<uint32_t>* layout = nullptr);

#endif
