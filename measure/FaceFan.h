#ifndef TORVANE_MEASURE_FACEFAN_H
#define TORVANE_MEASURE_FACEFAN_H

#include "measure/MeshView.h"
#include "measure/Vec3d.h"

// A polygon taken as the fan of triangles (P_0, P_k, P_k+1) from its first
// corner, in double from the floats.
struct FanShape {
    // A_f: the sum of the fan triangles' areas.
    double area = 0.0;
    // The normalised sum of the cross products (P_k - P_0) x (P_k+1 - P_0);
    // zero when the sum is zero (no area, or triangles that cancel).
    Vec3d normal{0.0, 0.0, 0.0};
};

// The fan of the polygon of n corners listed at corners (indices into
// points). Fewer than three corners make no triangle: area 0.
FanShape FanShapeOf(const POINT_PLY* points, const uint32_t* corners, int n);
FanShape FanShapeOf(const Point3f* points, const uint32_t* corners, int n);

// The fan of face f of mesh, which must hold it (its corners below nPoints).
inline FanShape FaceFanShape(const MeshView& mesh, int f)
{
    return FanShapeOf(mesh.points, mesh.faces[f].pVertex, mesh.faces[f].nVertex);
}

#endif
