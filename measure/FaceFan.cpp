/*
 * Both overloads run one template that walks the corners once, keeping the previous corner so that
 * each step forms one triangle of the fan.
 */
#include "measure/FaceFan.h"

namespace {

template <class P>
FanShape FanOf(const P* points, const uint32_t* corners, int n)
{
    FanShape s;
    if (n < 3) return s;
    Vec3d sum{0.0, 0.0, 0.0};
    const Vec3d p0 = PositionOf(points[corners[0]]);
    Vec3d prev = PositionOf(points[corners[1]]);
    for (int k = 2; k < n; ++k) {
        const Vec3d next = PositionOf(points[corners[k]]);
        const Vec3d c = Cross(prev - p0, next - p0);
        // Lengths add up even where triangles fold back: crosses (0, 0, 2) and (0, 0, -2) give
        // area 2 but a zero sum.
        s.area += 0.5 * Length(c);
        sum = sum + c;
        prev = next;
    }
    const double length = Length(sum);
    if (length > 0.0) s.normal = {sum.x / length, sum.y / length, sum.z / length};
    return s;
}

} // namespace

FanShape FanShapeOf(const POINT_PLY* points, const uint32_t* corners, int n) { return FanOf(points, corners, n); }
FanShape FanShapeOf(const Point3f* points, const uint32_t* corners, int n) { return FanOf(points, corners, n); }
