#include "measure/PointTriangleDistance.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/measure/BruteForce.h"

namespace {

TEST(PointTriangleDistance, EveryRegionAndDegenerateTriangles)
{
    // The right triangle (0,0,0) (2,0,0) (0,2,0) unless a case gives another.
    struct Case {
        const char* name;
        Vec3d p, a, b, c;
        double distance;
    };
    const Vec3d o{0, 0, 0}, x{2, 0, 0}, y{0, 2, 0};
    const Case cases[] = {
        {"above the inside", {0.5, 0.5, 3}, o, x, y, 3},
        {"below the inside", {0.5, 0.5, -0.25}, o, x, y, 0.25},
        {"in the plane, inside", {0.5, 0.25, 0}, o, x, y, 0},
        {"on a corner", {2, 0, 0}, o, x, y, 0},
        {"behind corner a", {-3, -4, 0}, o, x, y, 5},
        {"behind corner b", {5, -4, 0}, o, x, y, 5},
        {"behind corner c", {0, 5, 4}, o, x, y, 5},
        {"beyond side ab", {1, -2, 2}, o, x, y, std::sqrt(8.0)},
        {"beyond side ac", {-1, 1, 0}, o, x, y, 1},
        {"beyond side bc", {2, 2, 0}, o, x, y, std::sqrt(2.0)},
        {"beyond side bc, raised", {2, 2, 1}, o, x, y, std::sqrt(3.0)},
        // Zero area: the segments between the corners.
        {"two corners the same", {1, 1, 0}, o, o, x, 1},
        {"all corners the same", {3, 4, 0}, o, o, o, 5},
        {"collinear, beside the middle", {1, 3, 0}, o, x, {1, 0, 0}, 3},
        {"collinear, past the end", {5, 4, 0}, o, {1, 0, 0}, x, 5},
        // Winding does not matter.
        {"clockwise, above", {0.5, 0.5, -3}, o, y, x, 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(std::sqrt(PointTriangleDistanceSquared(c.p, c.a, c.b, c.c)), c.distance, 1e-15) << c.name;
}

// Against the projection from the normal equations and the three sides, on
// random triangles and points near and far: the same distance to 1e-12 of
// itself.
TEST(PointTriangleDistance, AgreesWithAnotherFormulation)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto point = [&](float scale) { return Vec3d{u(random) * scale, u(random) * scale, u(random) * scale}; };
    int regions[3] = {0, 0, 0};  // projected inside, outside, near a corner
    for (int i = 0; i < 20000; ++i) {
        const Vec3d a = point(1), b = point(1), c = point(1);
        const Vec3d p = point(i % 2 ? 0.5f : 3.0f);
        const double ours = std::sqrt(PointTriangleDistanceSquared(p, a, b, c));
        const double other = std::sqrt(brute::TriangleDistance2({p.x, p.y, p.z}, {a.x, a.y, a.z}, {b.x, b.y, b.z},
                                                                {c.x, c.y, c.z}));
        ASSERT_NEAR(ours, other, 1e-12 * other) << i;
        const double toCorner = std::sqrt(std::min({Dot(p - a, p - a), Dot(p - b, p - b), Dot(p - c, p - c)}));
        const Vec3d n = Cross(b - a, c - a);
        const double plane = std::fabs(Dot(p - a, n)) / Length(n);
        ++regions[ours == toCorner ? 2 : std::fabs(ours - plane) <= 1e-12 * ours ? 0 : 1];
    }
    // Every region was reached often.
    for (int r : regions) EXPECT_GT(r, 1000);
}

} // namespace
