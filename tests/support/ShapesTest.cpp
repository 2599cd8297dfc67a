// The benchmark meshes must be what they claim: closed, consistently wound,
// irregular where they say so; otherwise the figures measured on them mislead.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "tests/support/Shapes.h"

namespace {

// Every directed edge once and its reverse once: closed and consistently wound.
void ExpectClosedAndOriented(const shapes::Shape& s)
{
    std::set<std::pair<uint32_t, uint32_t>> directed;
    for (int f = 0; f < s.Faces(); ++f)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = s.tri[3 * f + k], b = s.tri[3 * f + (k + 1) % 3];
            ASSERT_NE(a, b) << "face " << f;
            ASSERT_TRUE(directed.insert({a, b}).second) << "edge " << a << "-" << b << " twice";
        }
    for (const auto& e : directed) ASSERT_TRUE(directed.count({e.second, e.first})) << "open edge";
}

std::map<int, int> ValenceHistogram(const shapes::Shape& s)
{
    std::vector<int> valence(s.Points(), 0);
    for (uint32_t v : s.tri) ++valence[v];
    std::map<int, int> histogram;
    for (int v : valence) ++histogram[v];
    return histogram;
}

// The triangles as point triples, up to the rotation of their corners: the
// same surface whatever the numbering.
std::multiset<std::vector<float>> Triangles(const shapes::Shape& m)
{
    std::multiset<std::vector<float>> out;
    for (int f = 0; f < m.Faces(); ++f) {
        std::vector<std::vector<float>> corners;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = m.tri[3 * f + k];
            corners.push_back({m.xyz[3 * v], m.xyz[3 * v + 1], m.xyz[3 * v + 2]});
        }
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        std::vector<float> flat;
        for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
        out.insert(flat);
    }
    return out;
}

// The share of faces whose corners lie within 256 of each other in index,
// and of faces whose first corner lies that close to the previous face's:
// most of them for a cache-friendly numbering.
double CloseShare(const shapes::Shape& m)
{
    auto close = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) < 256; };
    int hits = 0;
    for (int f = 1; f < m.Faces(); ++f) {
        const uint32_t* c = &m.tri[3 * f];
        hits += close(c[0], c[1]) && close(c[1], c[2]) && close(c[0], c[2]);
        hits += close(c[0], c[-3]);
    }
    return hits / (2.0 * m.Faces());
}

TEST(Shapes, SubdividedIsClosedIrregularAndAppendsItsNewPoints)
{
    const shapes::Shape s = shapes::Subdivided(40000, 7);
    EXPECT_GE(s.Faces(), 20000);
    EXPECT_LE(s.Faces(), 80000);
    ExpectClosedAndOriented(s);
    const std::map<int, int> histogram = ValenceHistogram(s);
    EXPECT_LE(histogram.begin()->first, 3);
    EXPECT_GE(histogram.rbegin()->first, 12);
    // A torus: V - E + F = 0.
    EXPECT_EQ(s.Points() - 3 * s.Faces() / 2 + s.Faces(), 0);
    // The first four faces are one face's children: three of their points are
    // the parent's, three are the last level's, numbered after all the
    // parent level's points (the last level adds one point per parent edge).
    const uint32_t firstNew = static_cast<uint32_t>(s.Points() - 3 * (s.Faces() / 4) / 2);
    const std::set<uint32_t> corners(s.tri.begin(), s.tri.begin() + 12);
    ASSERT_EQ(corners.size(), 6u);
    EXPECT_EQ(std::count_if(corners.begin(), corners.end(), [&](uint32_t v) { return v >= firstNew; }), 3);
    EXPECT_EQ(shapes::Subdivided(40000, 7).tri, s.tri) << "same seed, same mesh";
}

TEST(Shapes, ShuffledKeepsTheSurfaceInAnotherOrder)
{
    const shapes::Shape torus = shapes::Torus(30, 12);
    const shapes::Shape s = shapes::Shuffled(torus, 3);
    ASSERT_EQ(s.Points(), torus.Points());
    ASSERT_EQ(s.Faces(), torus.Faces());
    ExpectClosedAndOriented(s);
    EXPECT_NE(s.tri, torus.tri);
    EXPECT_EQ(Triangles(s), Triangles(torus));
}

TEST(Shapes, ZOrderedKeepsTheSurfaceAndNumbersItAlongTheCurve)
{
    const shapes::Shape subdivided = shapes::Subdivided(20000, 5);
    const shapes::Shape shuffled = shapes::Shuffled(subdivided, 3);
    const shapes::Shape s = shapes::ZOrdered(shuffled);
    ASSERT_EQ(s.Points(), shuffled.Points());
    ASSERT_EQ(s.Faces(), shuffled.Faces());
    ExpectClosedAndOriented(s);
    EXPECT_EQ(Triangles(s), Triangles(shuffled));
    // Corners keep their rotation: the first corner of each face is the same point.
    std::multiset<std::vector<float>> firsts[2];
    const shapes::Shape* both[2] = {&shuffled, &s};
    for (int m = 0; m < 2; ++m)
        for (int f = 0; f < both[m]->Faces(); ++f) {
            const uint32_t v = both[m]->tri[3 * f];
            firsts[m].insert({both[m]->xyz[3 * v], both[m]->xyz[3 * v + 1], both[m]->xyz[3 * v + 2]});
        }
    EXPECT_EQ(firsts[1], firsts[0]);
    // Faces ascend by their smallest point.
    uint32_t previous = 0;
    for (int f = 0; f < s.Faces(); ++f) {
        const uint32_t* c = &s.tri[3 * f];
        const uint32_t least = std::min({c[0], c[1], c[2]});
        ASSERT_GE(least, previous) << "face " << f;
        previous = least;
    }
    // Neighbours in space are neighbours in index, far more than in the
    // scattered order, and closer than the subdivider's own levels.
    EXPECT_GT(CloseShare(s), 0.8);
    EXPECT_LT(CloseShare(shuffled), 0.05);
    EXPECT_GT(CloseShare(s), CloseShare(subdivided));
    // Only the positions decide: the same order from any starting order
    // (the subdivided torus has points a rounding apart, which may tie).
    const shapes::Shape torus = shapes::Torus(40, 16);
    EXPECT_EQ(shapes::ZOrdered(shapes::Shuffled(torus, 9)).xyz, shapes::ZOrdered(torus).xyz);
}

} // namespace
