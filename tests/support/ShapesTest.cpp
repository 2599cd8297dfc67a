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
    // Same triangles as point triples, up to the rotation of their corners.
    auto triangles = [](const shapes::Shape& m) {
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
    };
    EXPECT_EQ(triangles(s), triangles(torus));
}

} // namespace
