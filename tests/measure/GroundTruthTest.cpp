#include "measure/GroundTruth.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "support/InParallel.h"
#include "tests/measure/BruteForce.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Same(double a, double b, double relative)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= relative * std::fabs(b) + 1e-300;
}

// Counts exactly, figures to `relative` of the expected value.
void ExpectMetrics(const GroundTruthMetrics& got, const GroundTruthMetrics& want, double relative, const char* name)
{
    std::vector<std::pair<const char*, double>> wanted;
    ForEachGroundTruthMetric(want, [&](const char* key, double v, bool) { wanted.emplace_back(key, v); });
    size_t i = 0;
    ForEachGroundTruthMetric(got, [&](const char* key, double v, bool isCount) {
        EXPECT_TRUE(Same(v, wanted[i].second, isCount ? 0.0 : relative))
            << name << ": " << key << " is " << v << ", expected " << wanted[i].second;
        ++i;
    });
}

GroundTruthMetrics Measured(const OwnedMesh& gt, const OwnedMesh& result, GroundTruthErrors* errors = nullptr)
{
    GroundTruth truth(gt.View());
    EXPECT_EQ(truth.Problem(), "");
    GroundTruthMetrics m;
    std::string error;
    EXPECT_TRUE(truth.Measure(result.View(), &m, errors, &error)) << error;
    return m;
}

// Points moved onto others: faces of zero area in the result.
OwnedMesh Collapsed(OwnedMesh m, size_t every)
{
    for (size_t f = 3; f < m.lists.size(); f += every) {
        const POINT_PLY at = m.points[m.lists[f][0]];
        POINT_PLY& p = m.points[m.lists[f][1]];
        p.x = at.x;
        p.y = at.y;
        p.z = at.z;
    }
    return m;
}

// A torus of nu by nv quads, every fifth row split into triangles, and a
// pentagon where a quad and a triangle merge: polygons as fans.
OwnedMesh QuadTorus(int nu, int nv)
{
    OwnedMesh m;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv, r = 1 + 0.4 * std::cos(v);
            m.AddPoint(static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                       static_cast<float>(0.4 * std::sin(v)));
        }
    auto at = [&](int i, int j) { return static_cast<uint32_t>((i % nu) * nv + j % nv); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            if (i % 5 == 0) {
                m.lists.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                m.lists.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            } else if (i % 5 == 2 && j % 2 == 0) {
                m.lists.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i + 1, j + 2), at(i, j + 1)});
                m.lists.push_back({at(i, j + 1), at(i + 1, j + 2), at(i, j + 2)});
            } else if (!(i % 5 == 2)) {
                m.lists.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    return m;
}

// Every figure and every per-element error against the brute-force
// transcription, on meshes of a few thousand faces in the order files have.
// The distances are another formulation's to 1e-12 (BruteForce.h); the sums
// run in other orders: 1e-12 of each figure.
TEST(GroundTruth, MatchesTheBruteForceTranscription)
{
    const OwnedMesh torus(shapes::Shuffled(shapes::Subdivided(3000, 1), 2));
    const OwnedMesh cube(shapes::Shuffled(shapes::Cube(8), 3));
    const OwnedMesh quads = QuadTorus(40, 24);
    OwnedMesh turned = torus;
    std::swap(turned.lists[17][0], turned.lists[17][1]);
    // The same faces with points that no face uses, after the others: in
    // the GT (the result then has fewer points) or in the result. Far off,
    // so that the Hausdorff distance and the mean distance hang on them.
    auto withLoosePoints = [](OwnedMesh m) {
        for (int i = 0; i < 5; ++i) m.AddPoint(0.3f * static_cast<float>(i), 2.5f, 1.0f + 0.1f * static_cast<float>(i));
        return m;
    };
    const OwnedMesh loose = withLoosePoints(torus);
    // A GT point raised off the result's surface, farther from it than any
    // result point from GT: the GT-to-result half needs a search of the
    // result's triangles.
    OwnedMesh bump = torus;
    bump.points[bump.lists[100][0]].z += 0.3f;
    struct Case {
        const char* name;
        const OwnedMesh& gt;
        OwnedMesh result;
    };
    const Case cases[] = {
        {"shuffled irregular torus, noisy", torus, Collapsed(fixtures::Noisy(torus, 0.01f, 4), 97)},
        {"cube, noisy", cube, fixtures::Noisy(cube, 0.04f, 5)},
        {"cube, smooth rounded", cube, fixtures::Noisy(cube, 0.3f, 6)},
        {"quads, triangles, pentagons, noisy", quads, fixtures::Noisy(quads, 0.02f, 7)},
        {"another mesh", torus, OwnedMesh(shapes::Shuffled(shapes::Subdivided(2500, 8), 9))},
        {"one face turned", torus, turned},
        {"same faces, the GT's loose points", loose, fixtures::Noisy(torus, 0.01f, 10)},
        {"same faces, the result's loose points", torus, withLoosePoints(fixtures::Noisy(torus, 0.01f, 11))},
        {"identical", torus, torus},
        {"same faces, a bump in the GT only", bump, torus},
    };
    for (const Case& c : cases) {
        GroundTruthErrors errors, wantErrors;
        const GroundTruthMetrics got = Measured(c.gt, c.result, &errors);
        const GroundTruthMetrics want = brute::Measure(c.gt.View(), c.result.View(), 30.0, &wantErrors);
        ExpectMetrics(got, want, 1e-12, c.name);
        ASSERT_EQ(errors.faceAngleDeg.size(), wantErrors.faceAngleDeg.size()) << c.name;
        ASSERT_EQ(errors.pointDistance.size(), wantErrors.pointDistance.size()) << c.name;
        for (size_t f = 0; f < errors.faceAngleDeg.size(); ++f)
            ASSERT_TRUE(Same(errors.faceAngleDeg[f], wantErrors.faceAngleDeg[f], 1e-12)) << c.name << " face " << f;
        for (size_t i = 0; i < errors.pointDistance.size(); ++i)
            ASSERT_NEAR(errors.pointDistance[i], wantErrors.pointDistance[i], 1e-12 * wantErrors.pointDistance[i] + 1e-16)
                << c.name << " point " << i;
    }
}

// Where the definitions give the figures outright: a flat square grid moved
// by d along its normal has every point at distance d from the other.
TEST(GroundTruth, FlatGridMovedAlongItsNormal)
{
    const OwnedMesh gt(shapes::Grid(8, 8));
    OwnedMesh moved = gt;
    const float d = 0.01f;
    for (POINT_PLY& p : moved.points) p.z += d;
    const GroundTruthMetrics m = Measured(gt, moved);
    const double le = (2 + std::sqrt(2.0)) / 24;
    GroundTruthMetrics want;
    want.facesCompared = 128;
    want.facesDegenerate = want.featureFaces = want.flippedFaces = 0;
    want.eaMeanDeg = want.eaRmsDeg = want.eaAreaWeightedDeg = want.eaMedianDeg = want.eaMaxDeg = 0;
    want.facesOver10Deg = want.facesOver30Deg = 0;
    want.eaFeatureMeanDeg = kNaN;  // no feature face
    want.eaSmoothMeanDeg = 0;
    want.meanEdgeLength = le;
    want.bboxDiagonal = std::sqrt(2.0);
    want.ev = want.meanDistance = want.hausdorff = d;
    want.evLe = want.meanDistanceLe = want.hausdorffLe = d / le;
    want.hausdorffDiag = d / std::sqrt(2.0);
    ExpectMetrics(m, want, 1e-14, "grid");
    EXPECT_EQ(m.facesDiffer, "");
}

// Separate right triangles of legs L in z = 0; the result turns each about
// its first side by a known angle, so theta_f is that angle.
struct Turned {
    double angleDeg;
    float legs = 1.0f;
};

void AddTriangles(const std::vector<Turned>& faces, OwnedMesh* gt, OwnedMesh* result)
{
    for (size_t i = 0; i < faces.size(); ++i) {
        const float x = 3.0f * i, l = faces[i].legs;
        const double a = faces[i].angleDeg * M_PI / 180;
        const uint32_t n = static_cast<uint32_t>(gt->points.size());
        gt->AddPoint(x, 0, 0);
        gt->AddPoint(x + l, 0, 0);
        gt->AddPoint(x, l, 0);
        result->AddPoint(x, 0, 0);
        result->AddPoint(x + l, 0, 0);
        // Exact corners where the angle allows, so that 90 and 180 are exact.
        if (faces[i].angleDeg == 90) result->AddPoint(x, 0, l);
        else if (faces[i].angleDeg == 180) result->AddPoint(x, -l, 0);
        else result->AddPoint(x, static_cast<float>(l * std::cos(a)), static_cast<float>(l * std::sin(a)));
        gt->lists.push_back({n, n + 1, n + 2});
        result->lists.push_back({n, n + 1, n + 2});
    }
}

TEST(GroundTruth, AngleFigures)
{
    struct Case {
        const char* name;
        std::vector<Turned> faces;
        double mean, rms, areaWeighted, median, max, over10, over30, flipped;
    };
    const Case cases[] = {
        // The median is the angle at position floor(n / 2) of the sorted ones,
        // not the mean of the two middle ones.
        {"four", {{40}, {5}, {35}, {20}}, 25, std::sqrt(812.5), 25, 35, 40, 0.75, 0.5, 0},
        {"five", {{50}, {5}, {40}, {20}, {25}}, 28, std::sqrt(1030.0), 28, 25, 50, 0.8, 0.4, 0},
        // GT areas 0.5 and 2: the weighted mean leans to the larger face.
        {"by area", {{5, 1}, {50, 2}}, 27.5, std::sqrt(1262.5), 41, 50, 50, 0.5, 0.5, 0},
        // A face turned over counts as flipped; 90 exactly does not.
        {"flipped", {{0}, {180}}, 90, std::sqrt(16200.0), 90, 180, 180, 0.5, 0.5, 1},
        {"square", {{90}, {0}, {0}}, 30, std::sqrt(2700.0), 30, 0, 90, 1.0 / 3, 1.0 / 3, 0},
    };
    for (const Case& c : cases) {
        OwnedMesh gt, result;
        AddTriangles(c.faces, &gt, &result);
        GroundTruthErrors errors;
        const GroundTruthMetrics m = Measured(gt, result, &errors);
        const double tolerance = 1e-5;  // the turned corners are floats
        EXPECT_EQ(m.facesCompared, static_cast<double>(c.faces.size())) << c.name;
        EXPECT_EQ(m.facesDegenerate, 0) << c.name;
        EXPECT_NEAR(m.eaMeanDeg, c.mean, tolerance) << c.name;
        EXPECT_NEAR(m.eaRmsDeg, c.rms, tolerance) << c.name;
        EXPECT_NEAR(m.eaAreaWeightedDeg, c.areaWeighted, tolerance) << c.name;
        EXPECT_NEAR(m.eaMedianDeg, c.median, tolerance) << c.name;
        EXPECT_NEAR(m.eaMaxDeg, c.max, tolerance) << c.name;
        EXPECT_NEAR(m.facesOver10Deg, c.over10, 1e-15) << c.name;
        EXPECT_NEAR(m.facesOver30Deg, c.over30, 1e-15) << c.name;
        EXPECT_EQ(m.flippedFaces, c.flipped) << c.name;
        for (size_t f = 0; f < c.faces.size(); ++f) EXPECT_NEAR(errors.faceAngleDeg[f], c.faces[f].angleDeg, tolerance);
    }
}

// Zero area in either mesh leaves a face out of every angle figure, not out
// of the distances.
TEST(GroundTruth, DegenerateFacesLeftOut)
{
    OwnedMesh gt, result;
    AddTriangles({{10}, {20}, {30}, {70}, {80}}, &gt, &result);
    result.points[3 * 3 + 2] = result.points[3 * 3 + 1];  // face 3 collapses in the result
    gt.points[3 * 4 + 2].x = 12.5f;                       // face 4 becomes flat in GT: collinear corners
    gt.points[3 * 4 + 2].y = 0.0f;
    GroundTruthErrors errors;
    const GroundTruthMetrics m = Measured(gt, result, &errors);
    EXPECT_EQ(m.facesCompared, 3);
    EXPECT_EQ(m.facesDegenerate, 2);
    EXPECT_NEAR(m.eaMeanDeg, 20, 1e-5);
    EXPECT_NEAR(m.eaMaxDeg, 30, 1e-5);
    EXPECT_TRUE(std::isnan(errors.faceAngleDeg[3]) && std::isnan(errors.faceAngleDeg[4]));
    EXPECT_FALSE(std::isnan(errors.faceAngleDeg[2]));
    // The collapsed face's points still lie at their distance from GT, and
    // the flat GT face is still a surface: its segment on the x axis.
    EXPECT_NEAR(errors.pointDistance[3 * 3 + 2], 0.0, 1e-7);
    EXPECT_NEAR(errors.pointDistance[3 * 4 + 2], 1.0, 1e-7);
}

TEST(GroundTruth, DifferentFaceListsGiveNoAngles)
{
    const OwnedMesh gt({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> faces;
        const char* reason;
        double hausdorff;
    };
    // The result is lifted by 0.5; without its second face, GT's point (1, 1)
    // is sqrt(0.75) from the first.
    const Case cases[] = {
        {"fewer", {{0, 1, 2}}, "face lists differ: 1 faces against 2", std::sqrt(0.75)},
        {"more", {{0, 1, 2}, {1, 3, 2}, {0, 1, 3}}, "face lists differ: 3 faces against 2", 0.5},
        {"other corners", {{0, 1, 2}, {1, 3, 0}}, "face lists differ: face 1 has other corners", 0.5},
        {"the same corners from another one", {{1, 2, 0}, {1, 3, 2}}, "face lists differ: face 0 has other corners", 0.5},
        {"a corner more", {{0, 1, 2}, {1, 3, 2, 0}}, "face lists differ: face 1 has other corners", 0.5},
    };
    for (const Case& c : cases) {
        OwnedMesh result = gt;
        result.lists = c.faces;
        for (POINT_PLY& p : result.points) p.z += 0.5f;
        GroundTruthErrors errors;
        const GroundTruthMetrics m = Measured(gt, result, &errors);
        EXPECT_EQ(m.facesDiffer, c.reason) << c.name;
        ForEachGroundTruthMetric(m, [&](const char* key, double v, bool) {
            const std::string k = key;
            const bool faceFigure = k == "faces_compared" || k == "faces_degenerate" || k == "flipped_faces" ||
                                    k.compare(0, 3, "ea_") == 0 || k.compare(0, 11, "faces_over_") == 0;
            EXPECT_EQ(std::isnan(v), faceFigure) << c.name << ": " << key;
        });
        EXPECT_EQ(m.featureFaces, 0) << c.name;
        EXPECT_NEAR(m.meanDistance, 0.5, 1e-15) << c.name;
        EXPECT_NEAR(m.hausdorff, c.hausdorff, 1e-15) << c.name;
        for (double t : errors.faceAngleDeg) EXPECT_TRUE(std::isnan(t)) << c.name;
        EXPECT_NE(FormatGroundTruthJson(m).find("\"faces_compared\":null"), std::string::npos) << c.name;
    }
}

TEST(GroundTruth, EmptyMeshesAndBadInput)
{
    const OwnedMesh square({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    const OwnedMesh points({{0, 0, 2}, {1, 0, 0}}, {});
    {
        // GT without faces: no surface to be near, no edge length.
        GroundTruthMetrics m;
        GroundTruth truth(points.View());
        ASSERT_TRUE(truth.Measure(square.View(), &m));
        EXPECT_EQ(m.facesDiffer, "face lists differ: 2 faces against 0");
        EXPECT_TRUE(std::isnan(m.ev) && std::isnan(m.meanDistance) && std::isnan(m.hausdorff));
        EXPECT_TRUE(std::isnan(m.meanEdgeLength) && std::isnan(m.evLe));
        EXPECT_EQ(m.bboxDiagonal, std::sqrt(5.0));
    }
    {
        // A result without faces: its points still have their distances.
        GroundTruthMetrics m;
        GroundTruthErrors errors;
        GroundTruth truth(square.View());
        ASSERT_TRUE(truth.Measure(points.View(), &m, &errors));
        EXPECT_EQ(m.meanDistance, 1.0);
        EXPECT_TRUE(std::isnan(m.ev) && std::isnan(m.hausdorff));
        EXPECT_EQ(errors.pointDistance, (std::vector<double>{2.0, 0.0}));
        ASSERT_TRUE(truth.Measure(OwnedMesh().View(), &m));
        EXPECT_TRUE(std::isnan(m.meanDistance) && std::isnan(m.hausdorff));
    }
    {
        OwnedMesh bad = square;
        bad.lists[1][2] = 4;
        GroundTruthMetrics m;
        m.ev = 123;
        std::string error;
        GroundTruth truth(square.View());
        EXPECT_FALSE(truth.Measure(bad.View(), &m, nullptr, &error));
        EXPECT_EQ(error, "result: face 1 names point 4 of 4");
        EXPECT_EQ(m.ev, 123);  // left alone
        GroundTruth badTruth(bad.View());
        EXPECT_EQ(badTruth.Problem(), "ground truth: face 1 names point 4 of 4");
        EXPECT_FALSE(badTruth.Measure(square.View(), &m, nullptr, &error));
        EXPECT_EQ(error, badTruth.Problem());
    }
}

// One GT measures many states, the same figures as a GT made for each; on
// one thread or several, the same bits.
TEST(GroundTruth, ManyStatesAndThreads)
{
    const OwnedMesh gt(shapes::Shuffled(shapes::Subdivided(60000, 2), 3));
    const OwnedMesh a = fixtures::Noisy(gt, 0.002f, 1), b = fixtures::Noisy(gt, 0.004f, 2);
    const GroundTruth truth(gt.View());
    auto json = [&](const OwnedMesh& r) {
        GroundTruthMetrics m;
        EXPECT_TRUE(truth.Measure(r.View(), &m));
        return FormatGroundTruthJson(m);
    };
    const std::string first = json(a);
    EXPECT_NE(json(b), first);
    EXPECT_EQ(json(a), first);
    EXPECT_EQ(FormatGroundTruthJson(Measured(gt, a)), first);
    const std::size_t was = MaxParallelParts();
    MaxParallelParts() = 1;
    const std::string oneThread = json(a);
    MaxParallelParts() = was;
    EXPECT_EQ(oneThread, first);
}

} // namespace
