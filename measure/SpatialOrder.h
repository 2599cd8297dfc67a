#ifndef TORVANE_MEASURE_SPATIALORDER_H
#define TORVANE_MEASURE_SPATIALORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/MeshView.h"
#include "measure/UninitializedArray.h"
#include "measure/Vec3d.h"

// Orders of points and faces along a Z-order (Morton) curve through their
// box, 10 bits per axis: work taken in such an order touches memory near
// what it touched just before, where the file's own order (scanners and
// tools write them shuffled) jumps about the whole mesh. Any order gives the
// same figures; these give them sooner. Both sort on threads, stably: the
// same order whatever the number of threads.

// The points by the Z-order of their positions.
std::vector<uint32_t> PointsInZOrder(const POINT_PLY* points, int n);
std::vector<uint32_t> PointsInZOrder(const Point3f* points, int n);

// The faces by the Z-order of the mean of their corners (a face without
// corners by the box's low corner). mesh must hold the reader's invariants.
std::vector<uint32_t> FacesInZOrder(const MeshView& mesh);

// Face corner lists laid out one after the other in a chosen order, so that
// walks in that order read them in sequence: face k of the order has the
// corners corners[begin[k] .. begin[k + 1]) and is face face[k] of the mesh.
struct FaceLists {
    std::vector<uint32_t> face;
    UninitializedArray<std::size_t> begin;  // face.size() + 1 offsets
    UninitializedArray<uint32_t> corners;

    std::size_t Faces() const { return face.size(); }
    std::size_t Corners(std::size_t k) const { return begin[k + 1] - begin[k]; }
    const uint32_t* Of(std::size_t k) const { return corners.data() + begin[k]; }
};

// The faces of mesh in order (a permutation of its faces), which becomes
// the lists' face. On threads.
FaceLists ListFaces(const MeshView& mesh, std::vector<uint32_t> order);

#endif
