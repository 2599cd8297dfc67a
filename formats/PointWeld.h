#ifndef TORVANE_FORMATS_POINTWELD_H
#define TORVANE_FORMATS_POINTWELD_H

#include <cstddef>
#include <cstdint>

#include "ply/PlyArrays.h"

// Shared points for a format that stores every corner's position (STL): a
// corner at exactly the position of an earlier one gets that point, any other
// a new point appended to the arrays, so that the points keep the order of
// their first corners. Positions compare as floats: -0 and 0 are one position
// (positions are finite: the readers refuse the others first). One hash table
// of point indices, grown with the points.
class PointWeld {
public:
    PointWeld() = default;
    ~PointWeld();
    PointWeld(const PointWeld&) = delete;
    PointWeld& operator=(const PointWeld&) = delete;

    // The point of the position, appended to arrays (which grow by doubling,
    // to limit points at most once that is enough) when it is new; *nPoints
    // counts the points. False when memory cannot be had.
    bool Index(float x, float y, float z, PLY_ARRAYS* arrays, int* nPoints, size_t limit, uint32_t* index);

private:
    bool Grow(const POINT_PLY* points, int nPoints);

    static constexpr uint32_t kEmpty = UINT32_MAX;
    uint32_t* slots_ = nullptr;  // point indices, kEmpty where none
    size_t size_ = 0;            // slots, a power of two
    size_t mask_ = 0;
};

#endif
