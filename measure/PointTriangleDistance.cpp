#include "measure/PointTriangleDistance.h"

double PointSegmentDistanceSquared(const Vec3d& p, const Vec3d& a, const Vec3d& b)
{
    const Vec3d ab = b - a, ap = p - a;
    const double length2 = Dot(ab, ab);
    double t = length2 > 0.0 ? Dot(ap, ab) / length2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const Vec3d d = ap - ab * t;
    return Dot(d, d);
}

double PointTriangleDistanceSquared(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c)
{
    const Vec3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return Dot(ap, ap);
    const Vec3d bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return Dot(bp, bp);
    const Vec3d cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return Dot(cp, cp);

    // Outside the corners' regions: a side's or the face's. Far from flat,
    // Ericson's tests pick the one; near flat (the normal's square under
    // 2^-40 of what the sides make it at a right angle) or where rounding
    // left the signs inconsistent, the nearest of the three sides is taken,
    // as for no area at all.
    const Vec3d n = Cross(ab, ac);
    const double nn = Dot(n, n);
    if (nn > 0x1p-40 * Dot(ab, ab) * Dot(ac, ac)) {
        // The signed areas as triple products with the normal rather than
        // Ericson's differences of dot products: those cancel to noise on a
        // thin triangle, these keep the error of one cross product.
        const double vc = Dot(n, Cross(ap, bp));
        if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return PointSegmentDistanceSquared(p, a, b);
        const double vb = Dot(n, Cross(cp, ap));
        if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return PointSegmentDistanceSquared(p, a, c);
        const double va = Dot(n, Cross(bp, cp));
        if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) return PointSegmentDistanceSquared(p, b, c);
        const double sum = va + vb + vc;
        if (va >= 0.0 && vb >= 0.0 && vc >= 0.0 && sum > 0.0) {
            // The projection as a point of the triangle (Ericson's
            // a + v ab + w ac), not the plane's distance: an answer nearer
            // than every point of the triangle would break SurfaceIndex's
            // pruning.
            const double inverse = 1.0 / sum;
            const Vec3d d = ap - ab * (vb * inverse) - ac * (vc * inverse);
            return Dot(d, d);
        }
    }
    return std::min(PointSegmentDistanceSquared(p, a, b),
                    std::min(PointSegmentDistanceSquared(p, b, c), PointSegmentDistanceSquared(p, c, a)));
}
