// The colours of the study modes: the colour map, the errors they show and
// the colours made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "draw/ColourMap.h"
#include "draw/MeshColours.h"
#include "measure/EdgeLength.h"
#include "support/InParallel.h"
#include "tests/mesh/MeshFixtures.h"
#include "tests/support/Shapes.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ColourMap, ViridisRunsFromDarkBlueToYellowAndClamps)
{
    // The map's published end points and middle (van der Walt and Smith 2015).
    EXPECT_EQ(ViridisEntry(0), (Rgb8{68, 1, 84}));
    EXPECT_EQ(ViridisEntry(128), (Rgb8{33, 145, 140}));
    EXPECT_EQ(ViridisEntry(255), (Rgb8{253, 231, 37}));
    EXPECT_EQ(ViridisEntry(-5), ViridisEntry(0));
    EXPECT_EQ(ViridisEntry(900), ViridisEntry(255));
    // Perceptually ordered: lightness (here the sum of the channels) rises.
    for (int i = 1; i < 256; ++i) {
        const Rgb8 a = ViridisEntry(i - 1), b = ViridisEntry(i);
        EXPECT_LE(a.r + a.g + a.b, b.r + b.g + b.b + 2) << i;
    }

    struct Case {
        float value, range;
        Rgb8 expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 30.0f, ViridisEntry(0)},     {30.0f, 30.0f, ViridisEntry(255)}, {15.0f, 30.0f, ViridisEntry(128)},
        {-4.0f, 30.0f, ViridisEntry(0)},    {300.0f, 30.0f, ViridisEntry(255)}, {inf, 30.0f, ViridisEntry(255)},
        {1.0f, 255.0f, ViridisEntry(1)},    {kNaN, 30.0f, kNoValue},           {1.0f, 0.0f, kNoValue},
        {1.0f, -1.0f, kNoValue},            {1.0f, kNaN, kNoValue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourOfValue(c.value, c.range), c.expected) << c.value << " of " << c.range;
}

// A unit square of two triangles, and the same square with point 2 lifted.
void Square(CMesh* m, float lift)
{
    fixtures::Adopt(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, lift}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

TEST(MeshColours, ErrorsAgainstTheOriginal)
{
    CMesh original, moved;
    Square(&original, 0.0f);
    Square(&moved, 1.0f);
    const ErrorValues e = ErrorsAgainstMesh(moved, original);
    ASSERT_EQ(e.faceDeg.size(), 2u);
    ASSERT_EQ(e.pointLe.size(), 4u);
    // Lifting (1, 1) by 1 tilts (0,1,2) to normal (-1, 0, 1)/sqrt 2 and (0,2,3) to (0, -1, 1)/sqrt 2.
    EXPECT_NEAR(e.faceDeg[0], 45.0f, 1e-4f);
    EXPECT_NEAR(e.faceDeg[1], 45.0f, 1e-4f);
    // The original's mean side: four sides of 1 and two diagonals of sqrt 2, over six.
    const double le = (4.0 + 2.0 * std::sqrt(2.0)) / 6.0;
    EXPECT_EQ(e.pointLe[0], 0.0f);
    EXPECT_EQ(e.pointLe[1], 0.0f);
    EXPECT_NEAR(e.pointLe[2], 1.0 / le, 1e-6);
    EXPECT_EQ(e.pointLe[3], 0.0f);

    const ErrorValues same = ErrorsAgainstMesh(original, original);
    for (const float a : same.faceDeg) EXPECT_EQ(a, 0.0f);
    for (const float d : same.pointLe) EXPECT_EQ(d, 0.0f);
}

TEST(MeshColours, ElementsWithoutACounterpartHaveNoValue)
{
    CMesh square, other, flat;
    Square(&square, 0.0f);
    // Another face list: one quad over the same points.
    fixtures::Adopt(other, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    const ErrorValues e = ErrorsAgainstMesh(square, other);
    ASSERT_EQ(e.faceDeg.size(), 2u);
    for (const float a : e.faceDeg) EXPECT_TRUE(std::isnan(a));
    for (const float d : e.pointLe) EXPECT_EQ(d, 0.0f);  // the points still match

    // A degenerate face (all corners on a line) has no normal to compare.
    fixtures::Adopt(flat, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}});
    const ErrorValues d = ErrorsAgainstMesh(flat, flat);
    EXPECT_TRUE(std::isnan(d.faceDeg[0]));
    EXPECT_EQ(d.faceDeg[1], 0.0f);

    CMesh empty;
    EXPECT_TRUE(ErrorsAgainstMesh(empty, square).faceDeg.empty());
    const ErrorValues none = ErrorsAgainstMesh(square, empty);
    ASSERT_EQ(none.faceDeg.size(), 2u);
    EXPECT_TRUE(std::isnan(none.faceDeg[0]) && std::isnan(none.pointLe[3]));
}

// A mesh large enough to be measured on threads gives the same bits on one:
// every face and point in its place, the runs of the edge length summed in
// one order; and a face list that differs in one face of the last part
// still leaves every face without a value.
TEST(MeshColours, ErrorsOfALargeMeshDoNotDependOnTheThreads)
{
    CMesh original, moved;
    fixtures::Adopt(original, shapes::Shuffled(shapes::TorusWithFaces(300000), 2));
    moved = original;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> jitter(-0.002f, 0.002f);
    for (int i = 0; i < moved.nPoints; ++i) {
        moved.pPoints[i].x += jitter(rng);
        moved.pPoints[i].z += jitter(rng);
    }
    ASSERT_GE(static_cast<std::size_t>(moved.nFaces), kLightFacesForThreads);
    auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    const std::size_t most = MaxParallelParts();
    const ErrorValues threads = ErrorsAgainstMesh(moved, original);
    const ElementColours threadColours = ColoursFor(ColourMode::Angle, moved, threads, 5.0f);
    MaxParallelParts() = 1;
    const ErrorValues one = ErrorsAgainstMesh(moved, original);
    const ElementColours oneColours = ColoursFor(ColourMode::Angle, moved, one, 5.0f);
    MaxParallelParts() = most;
    EXPECT_TRUE(same(threads.faceDeg, one.faceDeg));
    EXPECT_TRUE(same(threads.pointLe, one.pointLe));
    EXPECT_EQ(threadColours.colours, oneColours.colours);

    // Spot checks against the definitions, in the first and the last part.
    const double le = MeanEdgeLength(original);
    for (const int i : {0, moved.nPoints / 2, moved.nPoints - 1}) {
        const POINT_PLY &p = moved.pPoints[i], &q = original.pPoints[i];
        const double d = std::sqrt(double(p.x - q.x) * (p.x - q.x) + double(p.z - q.z) * (p.z - q.z)) / le;
        EXPECT_NEAR(threads.pointLe[static_cast<std::size_t>(i)], d, 1e-4 * d + 1e-9) << "point " << i;
    }
    std::size_t valued = 0;
    for (const float a : threads.faceDeg) valued += a > 0.0f && a < 90.0f;
    EXPECT_EQ(valued, threads.faceDeg.size()) << "faces without a sensible error";

    // The last face becomes a quad in the reference: no face has a value.
    CMesh other = original;
    FACE_PLY& last = other.pFaces[other.nFaces - 1];
    uint32_t* quad = static_cast<uint32_t*>(std::malloc(4 * sizeof(uint32_t)));
    ASSERT_NE(quad, nullptr);
    std::memcpy(quad, last.pVertex, 3 * sizeof(uint32_t));
    quad[3] = other.pFaces[0].pVertex[0];
    last.pVertex = quad;  // the old list lies in the copy's pool; this one is freed singly
    last.nVertex = 4;
    const ErrorValues differ = ErrorsAgainstMesh(moved, other);
    for (const float a : differ.faceDeg) ASSERT_TRUE(std::isnan(a));
}

TEST(MeshColours, GroundTruthDistancesAreInItsEdgeLengths)
{
    GroundTruthErrors gt;
    gt.faceAngleDeg = {12.5, std::numeric_limits<double>::quiet_NaN()};
    gt.pointDistance = {0.0, 0.25, 1.0};
    const ErrorValues e = ErrorsFromGroundTruth(gt, 0.5);
    EXPECT_EQ(e.faceDeg[0], 12.5f);
    EXPECT_TRUE(std::isnan(e.faceDeg[1]));
    EXPECT_EQ(e.pointLe, (std::vector<float>{0.0f, 0.5f, 2.0f}));
    const ErrorValues noEdge = ErrorsFromGroundTruth(gt, 0.0);
    for (const float d : noEdge.pointLe) EXPECT_TRUE(std::isnan(d));
}

TEST(MeshColours, ColoursPerFaceOrPerPoint)
{
    CMesh m;
    Square(&m, 0.0f);
    ErrorValues e;
    e.faceDeg = {0.0f, 30.0f};
    e.pointLe = {0.3f, kNaN, 0.15f};  // one short: the last point has none

    const ElementColours angle = ColoursFor(ColourMode::Angle, m, e, 30.0f);
    EXPECT_TRUE(angle.perFace);
    EXPECT_EQ(angle.colours, (std::vector<Rgb8>{ViridisEntry(0), ViridisEntry(255)}));
    const ElementColours distance = ColoursFor(ColourMode::Distance, m, e, 0.3f);
    EXPECT_FALSE(distance.perFace);
    EXPECT_EQ(distance.colours, (std::vector<Rgb8>{ViridisEntry(255), kNoValue, ViridisEntry(128), kNoValue}));
    EXPECT_TRUE(ColoursFor(ColourMode::Plain, m, e, 30.0f).colours.empty());
}

TEST(MeshColours, TheFilesOwnColoursAsBytesOrFractions)
{
    CMesh m;
    Square(&m, 0.0f);
    EXPECT_FALSE(HasPointColours(m));
    // Without colours of its own a mesh is grey, not black.
    EXPECT_EQ(ColoursFor(ColourMode::File, m, ErrorValues(), 0.0f).colours, std::vector<Rgb8>(4, kNoValue));
    // Fractions of 1, as OBJ and float PLY colours come.
    m.pPoints[0].red = 1.0f;
    m.pPoints[1].green = 0.5f;
    m.pPoints[2].blue = 0.2f;
    EXPECT_TRUE(HasPointColours(m));
    const ElementColours fractions = ColoursFor(ColourMode::File, m, ErrorValues(), 0.0f);
    EXPECT_EQ(fractions.colours,
              (std::vector<Rgb8>{{255, 0, 0}, {0, 128, 0}, {0, 0, 51}, {0, 0, 0}}));
    // One channel above 1: the file gave bytes, as uchar PLY colours come.
    m.pPoints[3].red = 200.0f;
    m.pPoints[3].green = 300.0f;  // clamped
    const ElementColours bytes = ColoursFor(ColourMode::File, m, ErrorValues(), 0.0f);
    EXPECT_EQ(bytes.colours, (std::vector<Rgb8>{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {200, 255, 0}}));
}

TEST(MeshColours, KeyCCyclesTheModes)
{
    EXPECT_EQ(NextColourMode(ColourMode::Plain, true), ColourMode::Angle);
    EXPECT_EQ(NextColourMode(ColourMode::Angle, true), ColourMode::Distance);
    EXPECT_EQ(NextColourMode(ColourMode::Distance, true), ColourMode::File);
    EXPECT_EQ(NextColourMode(ColourMode::File, true), ColourMode::Plain);
    EXPECT_EQ(NextColourMode(ColourMode::Distance, false), ColourMode::Plain);
    EXPECT_EQ(ColourRanges(ColourMode::Angle), (std::vector<float>{5.0f, 10.0f, 30.0f, 90.0f}));
    EXPECT_EQ(ColourRanges(ColourMode::Angle).size(), ColourRanges(ColourMode::Distance).size());
    EXPECT_EQ(RangeLabel(ColourMode::Angle, 30.0f), "30 deg");
    EXPECT_EQ(RangeLabel(ColourMode::Distance, 0.05f), "0.05 le");
}

} // namespace
