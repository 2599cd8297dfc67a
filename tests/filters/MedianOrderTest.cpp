#include "filters/MedianOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mesh/MeshAdjacent.h"
#include "tests/mesh/MeshFixtures.h"

using fixtures::Adopt;

namespace {

struct Built {
    CMesh mesh;
    AdjacencyLists adjacency;
    MedianOrder order;

    explicit Built(const shapes::Shape& s)
    {
        Adopt(mesh, s);
        BuildAdjacency(mesh.pFaces, mesh.nFaces, mesh.nPoints, &adjacency);
    }
    ~Built()
    {
        FreeMedianOrder(&order);
        FreeAdjacency(&adjacency);
    }
    void Order() { BuildMedianOrder(adjacency, mesh.pFaces, mesh.pPoints, &order); }

    // The share of edge neighbours whose slots (or, without an order, indices)
    // lie within `near` of each other.
    double CloseShare(uint32_t near) const
    {
        uint64_t close = 0, all = 0;
        for (uint32_t f = 0; f < adjacency.nFaces; ++f)
            for (uint32_t d : adjacency.FaceFaces(f)) {
                const uint32_t a = order.Present() ? order.slot[f] : f, b = order.Present() ? order.slot[d] : d;
                close += (a > b ? a - b : b - a) <= near;
                ++all;
            }
        return double(close) / double(all);
    }

    void ExpectPermutation(const std::string& what) const
    {
        ASSERT_TRUE(order.Present()) << what;
        ASSERT_EQ(order.nFaces, adjacency.nFaces) << what;
        std::vector<uint32_t> slots(order.slot, order.slot + order.nFaces);
        std::sort(slots.begin(), slots.end());
        for (uint32_t s = 0; s < order.nFaces; ++s) ASSERT_EQ(slots[s], s) << what;
    }
};

} // namespace

// A file numbered with no regard to where faces lie gets an order that puts
// edge neighbours close; one numbered across the surface keeps its own.
TEST(MedianOrder, ScatteredFacesAreGatheredAndCloseOnesKept)
{
    const shapes::Shape torus = shapes::TorusWithFaces(40000);
    {
        Built kept(torus);
        kept.Order();
        EXPECT_FALSE(kept.order.Present());
    }
    Built scattered(shapes::Shuffled(torus, 5));
    EXPECT_LT(scattered.CloseShare(256), 0.05);
    scattered.Order();
    scattered.ExpectPermutation("shuffled torus");
    EXPECT_GT(scattered.CloseShare(256), 0.8);
}

// Coordinates only place records: NaN, infinities, an extent past float, or
// every point in one place still give a permutation, or no order at all where
// nothing tells the faces apart (the file's order then stands).
TEST(MedianOrder, AnyCoordinatesGiveAPermutation)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const shapes::Shape base = shapes::Shuffled(shapes::TorusWithFaces(6000), 9);
    enum Kind { kSomeNaN, kInfinities, kHuge, kOnePlace, kAllNaN };
    const struct {
        Kind kind;
        const char* what;
        bool ordered;
    } cases[] = {
        {kSomeNaN, "a NaN every 7th coordinate", true},
        {kInfinities, "infinities", true},
        {kHuge, "an extent past float", true},
        {kOnePlace, "every point in one place", false},
        {kAllNaN, "every coordinate NaN", false},
    };
    for (const auto& c : cases) {
        shapes::Shape s = base;
        for (std::size_t i = 0; i < s.xyz.size(); ++i) {
            float& x = s.xyz[i];
            switch (c.kind) {
            case kSomeNaN: x = i % 7 == 0 ? nan : x; break;
            case kInfinities: x = i % 5 == 0 ? (i % 2 ? inf : -inf) : x; break;
            case kHuge: x = i % 3 == 0 ? (x < 0 ? -big : big) : x; break;
            case kOnePlace: x = 0.5f; break;
            case kAllNaN: x = nan; break;
            }
        }
        Built b(s);
        b.Order();
        EXPECT_EQ(b.order.Present(), c.ordered) << c.what;
        if (b.order.Present()) b.ExpectPermutation(c.what);
    }
}
