#include "measure/SurfaceIndex.h"

#include "measure/PointTriangleDistance.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/measure/BruteForce.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

POINT_PLY At(float x, float y, float z)
{
    POINT_PLY p{};
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// A shuffled irregular mesh with quads, pentagons and zero-area faces
// (repeated corners, points moved onto others), far from the origin or not:
// the float box tests round more there.
OwnedMesh Awkward(float offset, float scale = 1.0f)
{
    OwnedMesh m(shapes::Shuffled(shapes::Subdivided(2000, 3), 4));
    for (size_t f = 0; f + 1 < m.lists.size(); f += 37) {
        // Corners of another face: quads and pentagons, not flat, still fans.
        std::vector<uint32_t>& a = m.lists[f];
        a.push_back(m.lists[f + 1][0]);
        if (f % 74 == 0) a.push_back(m.lists[f + 1][1]);
    }
    for (size_t f = 5; f < m.lists.size(); f += 53) m.lists[f][1] = m.lists[f][0];
    for (size_t i = 11; i < m.points.size(); i += 61) {
        m.points[i].x = m.points[i - 1].x;
        m.points[i].y = m.points[i - 1].y;
        m.points[i].z = m.points[i - 1].z;
    }
    for (POINT_PLY& p : m.points) {
        p.x = p.x * scale + offset;
        p.y = p.y * scale - offset;
        p.z *= scale;
    }
    return m;
}

// The index passes over no triangle that holds the minimum: the same bits as
// measuring every triangle, for points on the surface, near it, inside it,
// far from it, and on threads; and the distance itself is the brute-force
// transcription's to 1e-12 of itself (another formulation, other rounding).
// Scaled too: beyond the float box steps' range (the boxes measured in
// double), and so small that squares fall below float's normal range.
TEST(SurfaceIndex, SameBitsAsEveryTriangleMeasured)
{
    const struct {
        float offset, scale;
    } cases[] = {{0.0f, 1.0f}, {1000.0f, 1.0f}, {0.0f, 0x1p62f}, {0x1p61f, 0x1p58f}, {0.0f, 0x1p-60f}};
    for (const auto& c : cases) {
        const float offset = c.offset, scale = c.scale;
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const OwnedMesh surface = Awkward(offset, scale);
        SurfaceIndex index;
        std::string error;
        ASSERT_TRUE(index.Build(surface.View(), &error)) << error;

        std::vector<POINT_PLY> queries = surface.points;  // on the surface
        const OwnedMesh near = fixtures::Noisy(Awkward(0.0f), 0.02f, 9);
        for (const POINT_PLY& p : near.points) queries.push_back(At(p.x * scale + offset, p.y * scale - offset, p.z * scale));
        std::mt19937 random(5);
        std::uniform_real_distribution<float> u(-3.0f, 3.0f);
        for (int i = 0; i < 300; ++i)
            queries.push_back(At(offset + scale * u(random), -offset + scale * u(random), scale * u(random)));

        std::vector<double> onThreads(queries.size());
        index.Distances(queries.data(), static_cast<int>(queries.size()), onThreads.data());
        const MeshView view = surface.View();
        for (size_t i = 0; i < queries.size(); ++i) {
            const double scan = index.DistanceByScan(queries[i]);
            ASSERT_EQ(index.Distance(queries[i]), scan) << "offset " << offset << " point " << i;
            ASSERT_EQ(onThreads[i], scan) << "offset " << offset << " point " << i;
            if (i % 7 == 0) {
                const double other = brute::Distance(queries[i], view);
                ASSERT_NEAR(scan, other, 1e-12 * other + 1e-15 * (scale + offset)) << "offset " << offset << " point " << i;
            }
        }
    }
}

// The first triangle found is not the nearest: a tilted triangle below the
// point, whose box reaches closer, lies a hair (under a float's step) farther
// than a flat one above, whose box is exactly as far as the triangle. A walk
// that passed over boxes a little nearer than the best so far (pruning by
// 1e-9 too much, rounding a distance to float) would miss the flat one.
TEST(SurfaceIndex, NearTiesAreNotPassedOver)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int found = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const POINT_PLY q = At(u(random), u(random), u(random));
        const Vec3d p = PositionOf(q);
        OwnedMesh m;
        // Far triangles around, so that the two near ones sit in leaves of their own.
        for (int i = 0; i < 120; ++i) {
            const float x = 8 * u(random), y = 8 * u(random), z = (i % 2 ? 6.0f : -6.0f) + u(random);
            const uint32_t n = static_cast<uint32_t>(m.points.size());
            m.AddPoint(q.x + x, q.y + y, q.z + z);
            m.AddPoint(q.x + x + 0.3f, q.y + y, q.z + z);
            m.AddPoint(q.x + x, q.y + y + 0.3f, q.z + z + 0.1f);
            m.lists.push_back({n, n + 1, n + 2});
        }
        // Tilted, below, about 1 away.
        const float h = 1.0f + 0.5f * u(random);
        const uint32_t a = static_cast<uint32_t>(m.points.size());
        m.AddPoint(q.x - 0.6f, q.y - 0.6f, q.z - h + 0.5f);
        m.AddPoint(q.x + 0.6f, q.y - 0.6f, q.z - h + 0.5f);
        m.AddPoint(q.x, q.y + 0.6f, q.z - h - 0.5f);
        m.lists.push_back({a, a + 1, a + 2});
        const double dA = std::sqrt(PointTriangleDistanceSquared(p, PositionOf(m.points[a]), PositionOf(m.points[a + 1]),
                                                                 PositionOf(m.points[a + 2])));
        // Flat, above, its height the last float for which it is nearer than the tilted one.
        // Its nearest point on a side, off to one side of the point: the
        // box's distance then sums two float squares, as the triangle's does
        // in double, and the two roundings part.
        const float x0 = q.x + 0.1f * (1 + u(random)), y0 = q.y - 0.5f, x1 = x0 + 1.0f, y1 = q.y + 0.7f;
        auto flat = [&](float top) {
            return std::sqrt(PointTriangleDistanceSquared(p, {x0, y0, top}, {x1, y0, top}, {x0, y1, top}));
        };
        const double dx = static_cast<double>(x0) - p.x;
        float top = static_cast<float>(p.z + std::sqrt(dA * dA - dx * dx));
        for (int step = 0; flat(top) >= dA; ++step) {
            ASSERT_LT(step, 100) << trial;
            top = std::nextafter(top, -10.0f);
        }
        const uint32_t b = static_cast<uint32_t>(m.points.size());
        m.AddPoint(x0, y0, top);
        m.AddPoint(x1, y0, top);
        m.AddPoint(x0, y1, top);
        m.lists.push_back({b, b + 1, b + 2});
        const double dB = flat(top);

        SurfaceIndex index;
        ASSERT_TRUE(index.Build(m.View(), nullptr));
        ASSERT_EQ(index.DistanceByScan(q), dB) << trial;
        ASSERT_EQ(index.Distance(q), dB) << trial << ": the tilted triangle's " << dA;
        found += dA - dB < 1e-7 * dB;
    }
    EXPECT_GT(found, 300);  // most within a float step
}

// With anchors (the surface's own points, numbered as the queries) the
// searches start from a bound, and the largest passes over most points: the
// same bits as measuring every triangle.
TEST(SurfaceIndex, AnchorsAndLargestChangeNoResult)
{
    const OwnedMesh surface = Awkward(0.0f);
    const MeshView view = surface.View();
    const FaceLists lists = ListFaces(view, FacesInZOrder(view));
    const PointStars stars = StarsOf(lists, view.nPoints);
    SurfaceIndex index;
    ASSERT_TRUE(index.Build(view.points, lists, nullptr));
    const OwnedMesh near = fixtures::Noisy(surface, 0.03f, 12);
    const int n = static_cast<int>(near.points.size());
    std::vector<double> scan(n);
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        scan[i] = index.DistanceByScan(near.points[i]);
        largest = std::max(largest, scan[i]);
    }
    const std::vector<uint32_t> order = PointsInZOrder(surface.points.data(), n);
    std::vector<double> anchored(n), plain(n);
    index.Distances(near.points.data(), n, anchored.data(), &order, surface.points.data(), &stars);
    index.Distances(near.points.data(), n, plain.data());
    EXPECT_EQ(anchored, scan);
    EXPECT_EQ(plain, scan);
    EXPECT_GT(largest, 0.0);
    EXPECT_EQ(index.LargestDistance(near.points.data(), n, 0.0, &order, surface.points.data(), &stars), largest);
    EXPECT_EQ(index.LargestDistance(near.points.data(), n, 0.0), largest);
    EXPECT_EQ(index.LargestDistance(near.points.data(), n, largest / 2, &order, surface.points.data(), &stars), largest);
    EXPECT_EQ(index.LargestDistance(near.points.data(), n, 2 * largest, &order, surface.points.data(), &stars),
              2 * largest);
    // From compact copies of the positions: the same bits.
    std::vector<Point3f> compactSurface, compactNear;
    for (const POINT_PLY& p : surface.points) compactSurface.push_back({p.x, p.y, p.z});
    for (const POINT_PLY& p : near.points) compactNear.push_back({p.x, p.y, p.z});
    SurfaceIndex compact;
    ASSERT_TRUE(compact.Build(compactSurface.data(), lists, nullptr));
    std::vector<double> fromCopies(n), plainCopies(n);
    compact.Distances(compactNear.data(), n, fromCopies.data(), &order, compactSurface.data(), &stars);
    compact.Distances(compactNear.data(), n, plainCopies.data());
    EXPECT_EQ(fromCopies, scan);
    EXPECT_EQ(plainCopies, scan);
    EXPECT_EQ(compact.LargestDistance(compactNear.data(), n, 0.0, &order, compactSurface.data(), &stars), largest);
    EXPECT_EQ(compact.LargestDistance(compactNear.data(), n, 0.0), largest);
    // Only the points listed: every third one, with the farthest point or without it.
    const uint32_t farthest = static_cast<uint32_t>(std::max_element(scan.begin(), scan.end()) - scan.begin());
    for (bool withFarthest : {true, false}) {
        std::vector<uint32_t> some;
        double want = 0.0;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == farthest ? withFarthest : i % 3 == 0) {
                some.push_back(order[i]);
                want = std::max(want, scan[order[i]]);
            }
        EXPECT_EQ(index.LargestDistance(near.points.data(), n, 0.0, &some, surface.points.data(), &stars), want);
        EXPECT_EQ(want == largest, withFarthest);
    }
}

// Anchored searches on trees of every depth, from a root block that is the
// whole tree (fewer levels than the neighbouring points' shared walk starts
// from) to several levels below that start: each search looks first near
// its anchor's triangle, and some points lie far off, beyond what their
// neighbours share. The same bits as measuring every triangle.
TEST(SurfaceIndex, AnchoredSearchesOnTreesOfEveryDepth)
{
    for (int cells : {1, 2, 4, 9, 20, 45}) {  // 2 to 4050 triangles, one level to six
        const OwnedMesh grid(shapes::Shuffled(shapes::Grid(cells, cells), static_cast<uint32_t>(cells)));
        const MeshView view = grid.View();
        const FaceLists lists = ListFaces(view, FacesInZOrder(view));
        const PointStars stars = StarsOf(lists, view.nPoints);
        SurfaceIndex index;
        ASSERT_TRUE(index.Build(view.points, lists, nullptr));
        ASSERT_EQ(index.Triangles(), static_cast<size_t>(2 * cells * cells));
        OwnedMesh near = fixtures::Noisy(grid, 0.3f / static_cast<float>(cells), 20 + static_cast<uint32_t>(cells));
        for (size_t i = 0; i < near.points.size(); i += 7) near.points[i].z += 3.0f;
        const int n = static_cast<int>(near.points.size());
        const std::vector<uint32_t> order = PointsInZOrder(grid.points.data(), n);
        std::vector<double> anchored(n), plain(n);
        index.Distances(near.points.data(), n, anchored.data(), &order, grid.points.data(), &stars);
        index.Distances(near.points.data(), n, plain.data());
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            const double scan = index.DistanceByScan(near.points[i]);
            ASSERT_EQ(anchored[i], scan) << cells << " cells, point " << i;
            ASSERT_EQ(plain[i], scan) << cells << " cells, point " << i;
            largest = std::max(largest, scan);
        }
        EXPECT_GT(largest, 2.5) << cells;  // the points lifted off
        EXPECT_EQ(index.LargestDistance(near.points.data(), n, 0.0, &order, grid.points.data(), &stars), largest) << cells;
    }
}

// Points far from a large surface: every block near the group, more than a
// walk starts from, so each point walks from the root.
TEST(SurfaceIndex, FarPointsOfALargeSurface)
{
    const OwnedMesh grid(shapes::Shuffled(shapes::Grid(110, 110), 6));
    SurfaceIndex index;
    ASSERT_TRUE(index.Build(grid.View(), nullptr));
    std::vector<POINT_PLY> far;
    for (int i = 0; i < 64; ++i) far.push_back(At((i % 8) / 7.0f, (i / 8) / 7.0f, 40.0f + 0.25f * (i % 5)));
    std::vector<double> d(far.size());
    index.Distances(far.data(), static_cast<int>(far.size()), d.data());
    for (size_t i = 0; i < far.size(); ++i) EXPECT_EQ(d[i], index.DistanceByScan(far[i])) << i;
    EXPECT_EQ(d[0], 40.0);
}

TEST(SurfaceIndex, SurfacesWithoutTriangles)
{
    struct Case {
        const char* name;
        OwnedMesh mesh;
    };
    const Case cases[] = {
        {"nothing", OwnedMesh()},
        {"points only", OwnedMesh({{0, 0, 0}, {1, 0, 0}}, {})},
        {"faces of two corners", OwnedMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1, 0}})},
    };
    for (const Case& c : cases) {
        SurfaceIndex index;
        std::string error;
        ASSERT_TRUE(index.Build(c.mesh.View(), &error)) << c.name << ": " << error;
        EXPECT_EQ(index.Triangles(), 0u) << c.name;
        const POINT_PLY p = At(1, 2, 3);
        double d = 0;
        index.Distances(&p, 1, &d);
        EXPECT_TRUE(std::isnan(index.Distance(p)) && std::isnan(index.DistanceByScan(p)) && std::isnan(d)) << c.name;
    }
}

// Building again replaces what the index held.
TEST(SurfaceIndex, BuildReplaces)
{
    const OwnedMesh a({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const OwnedMesh b({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}}, {{0, 1, 2}, {1, 3, 2}});
    SurfaceIndex index;
    ASSERT_TRUE(index.Build(a.View(), nullptr));
    EXPECT_EQ(index.Distance(At(0.25f, 0.25f, 1)), 1.0);
    ASSERT_TRUE(index.Build(b.View(), nullptr));
    EXPECT_EQ(index.Triangles(), 2u);
    EXPECT_EQ(index.Distance(At(0.75f, 0.75f, 1)), 4.0);
    ASSERT_TRUE(index.Build(OwnedMesh().View(), nullptr));
    EXPECT_TRUE(std::isnan(index.Distance(At(0, 0, 0))));
}

} // namespace
