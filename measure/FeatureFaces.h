#ifndef TORVANE_MEASURE_FEATUREFACES_H
#define TORVANE_MEASURE_FEATUREFACES_H

#include <cstdint>
#include <vector>

#include "measure/PointStars.h"
#include "measure/SpatialOrder.h"
#include "measure/Vec3d.h"

// The faces along sharp edges. An edge is a side (corner k to k + 1, the last
// to the first) that several faces share, whichever way they run it; its
// dihedral angle is the angle between the unit normals of two faces on it,
// the largest over its pairs when more than two share it. A face is a feature
// face when one of its edges has a dihedral angle above featureAngleDeg.
// Boundary edges (one face) are no feature, nor is a side from a point to
// itself; a face without a normal (zero) forms no pair.
//
// faces lists the mesh's faces (in any order; a spatially coherent one is
// faster), stars their points' stars (StarsOf), normals[k] the unit normal of
// the k-th listed face (FanShapeOf). Returns one flag per listed face, 1 for
// a feature face. Runs on threads; the flags do not depend on how many.
//
// numbers says how the points are numbered, for speed only (the flags are
// the same): `spatial` when nearby numbers lie near each other on the
// surface (points renumbered in their Z-order, as GroundTruth does), `any`
// otherwise (a file's numbering).
enum class PointNumbers { any, spatial };

std::vector<uint8_t> FindFeatureFaces(const FaceLists& faces, const PointStars& stars, const Vec3d* normals,
                                      double featureAngleDeg, PointNumbers numbers = PointNumbers::any);

#endif
