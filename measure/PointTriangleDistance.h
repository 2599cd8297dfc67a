#ifndef TORVANE_MEASURE_POINTTRIANGLEDISTANCE_H
#define TORVANE_MEASURE_POINTTRIANGLEDISTANCE_H

#include "measure/Vec3d.h"

// Squared Euclidean distance from p to the nearest point of the segment ab;
// a segment of zero length is the point a.
double PointSegmentDistanceSquared(const Vec3d& p, const Vec3d& a, const Vec3d& b);

// Squared Euclidean distance from p to the nearest point of the closed
// triangle abc, in double. Ericson's closest-point regions (Real-Time
// Collision Detection, 2005, 5.1.5): a corner when p lies behind it along
// both sides, the projection when p projects inside, else the nearest of the
// three sides. A triangle of zero area (repeated or collinear corners), or
// so thin that its plane is uncertain, is the segments between its corners. Every answer is the squared distance to a
// point computed on the triangle (within rounding), never nearer than the
// triangle's box but by rounding: SurfaceIndex relies on it.
double PointTriangleDistanceSquared(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c);

#endif
