#ifndef TORVANE_MEASURE_SURFACEINDEX_H
#define TORVANE_MEASURE_SURFACEINDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "measure/MeshView.h"
#include "measure/PointStars.h"
#include "measure/SpatialOrder.h"

// d(p, S): the Euclidean distance from a point to the nearest point of a
// surface, over the fan triangles of every face (FaceFan.h). Exact: each
// triangle a query reaches is measured in double by
// PointTriangleDistanceSquared and the least is kept, the same bits as
// DistanceByScan, which measures every triangle.
//
// The index is a bounding volume hierarchy with four children per node over
// the triangles in the order of their faces (Z-order unless told another):
// the implicit tree of a sorted sequence, as in Lauterbach et al.'s linear
// BVH (2009) without its splits, a box per triangle at the bottom. Building
// it is a copy of the corners and one pass of boxes, cheap enough to build
// again for every state measured. A query starts from a bound (a known point
// of the surface, or the previous query's nearest triangle), walks the tree
// nearest box first (a leaf's triangles too, each looked at again against
// the best so far), neighbouring queries sharing the walk's upper levels,
// and passes over a box only when it lies farther than the best so far by a
// margin (2^-40 of the largest coordinate) beyond the rounding of the double
// box and triangle computations: every triangle's answer is its distance to
// a point computed on it, within that rounding, so no triangle that could
// hold the least is passed over.
//
// Triangles of zero area keep their distance (to a segment or a point).
// Coordinates must be finite (readers refuse others). An index without
// triangles (no faces, or faces of fewer than three corners) gives NaN.
// Queries may run on several threads at once; Build must not run meanwhile.
class SurfaceIndex {
public:
    SurfaceIndex();
    ~SurfaceIndex();
    SurfaceIndex(const SurfaceIndex&) = delete;
    SurfaceIndex& operator=(const SurfaceIndex&) = delete;

    // Builds the index over mesh's faces, taken in their Z-order (sorted
    // here), replacing what it held. The corners are copied: the mesh need
    // not outlive the index. mesh must hold the reader's invariants (corners
    // below nPoints; CheckMeshView). False, with a one-line reason and the
    // index empty, when memory cannot be had or the triangles are more than
    // 2^32.
    bool Build(const MeshView& mesh, std::string* error);

    // The same over the faces as listed, their corners indices into points
    // (POINT_PLY records or compact Point3f copies, here and below: the same
    // distances; the copies read less memory).
    // A spatially coherent order (ListFaces of FacesInZOrder) makes a tight
    // tree and fast queries; any order gives the same distances.
    bool Build(const POINT_PLY* points, const FaceLists& faces, std::string* error);
    bool Build(const Point3f* points, const FaceLists& faces, std::string* error);

    std::size_t Triangles() const;

    // d(p, S) for p's position.
    double Distance(const POINT_PLY& p) const;

    // Distance of points[i] into out[i] for i < n, on threads, the points
    // taken in order (a permutation of 0 .. n-1; PointsInZOrder is fastest)
    // or, when order is null, in Z-order sorted here. anchors and anchored
    // describe the mesh this surface was built from (its points and its
    // stars over the FaceLists the index was built from): where point i's
    // star is not empty, anchors[i] is a corner of a triangle, and the
    // distance from points[i] to it bounds points[i]'s before any triangle is
    // measured, and the search looks first near that triangle; for a mesh
    // close to the surface and numbered as it, that leaves little to search.
    // Neither order nor anchors changes a result.
    void Distances(const POINT_PLY* points, int n, double* out, const std::vector<uint32_t>* order = nullptr,
                   const POINT_PLY* anchors = nullptr, const PointStars* anchored = nullptr) const;
    void Distances(const Point3f* points, int n, double* out, const std::vector<uint32_t>* order = nullptr,
                   const Point3f* anchors = nullptr, const PointStars* anchored = nullptr) const;

    // The larger of atLeast and every d(points[i], S), the same bits as the
    // largest of atLeast and Distances; NaN without triangles. order, when
    // not null, lists the points taken (each below n; a permutation of 0 ..
    // n-1 takes them all, a part of one only those). A point that
    // a bound (its anchor's distance, then the triangles of its star) shows
    // no farther than the largest distance found so far cannot raise it and
    // is not measured further: given a good atLeast, most are not.
    double LargestDistance(const POINT_PLY* points, int n, double atLeast, const std::vector<uint32_t>* order = nullptr,
                           const POINT_PLY* anchors = nullptr, const PointStars* anchored = nullptr) const;
    double LargestDistance(const Point3f* points, int n, double atLeast, const std::vector<uint32_t>* order = nullptr,
                           const Point3f* anchors = nullptr, const PointStars* anchored = nullptr) const;

    // The plain path: every triangle measured, the least taken. For tests
    // and small meshes.
    double DistanceByScan(const POINT_PLY& p) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;

    // A build that runs out of memory leaves an empty index and says so.
    template <class Points>
    bool BuildOrEmpty(const Points* points, const FaceLists& faces, std::string* error);
};

#endif
