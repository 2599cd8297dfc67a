// -o writes the input's coordinates: the load's normalisation undone.
#include "mesh/InputFrame.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "mesh/MeshPipeline.h"
#include "tests/support/Shapes.h"

namespace {

using batchtest::InChild;
using batchtest::RunBatch;

// A torus scaled by scale and moved by shift in every axis.
shapes::Shape MovedTorus(float scale, const float shift[3])
{
    shapes::Shape s = shapes::Torus(24, 12);
    for (size_t i = 0; i < s.xyz.size(); ++i) s.xyz[i] = s.xyz[i] * scale + shift[i % 3];
    return s;
}

// Far from the origin and far from unit size.
shapes::Shape FarTorus()
{
    const float shift[3] = {1000.0f, -250.0f, 4.25f};
    return MovedTorus(37.5f, shift);
}

TEST(InputFrame, LoadKeepsTheViewersMeshBitForBit)
{
    batchtest::TempDir dir;
    const std::string path = dir.Path("far.ply");
    ASSERT_TRUE(shapes::Write(FarTorus(), path.c_str(), PlyWriteFormat::Ascii));
    const std::vector<float> viewer = InChild([&] {
        CMeshAdjacent m;
        LoadAsViewer(&m, path.c_str());
        return batchtest::Snapshot(m);
    });
    const std::vector<float> batch = InChild([&] {
        CMeshAdjacent m;
        InputFrame frame;
        LoadAsViewerWithFrame(&m, path.c_str(), &frame);
        return batchtest::Snapshot(m);
    });
    ASSERT_EQ(viewer.size(), batch.size());
    EXPECT_EQ(0, std::memcmp(viewer.data(), batch.data(), viewer.size() * sizeof(float)));
}

TEST(InputFrame, RoundTripGivesBackTheInputsPositions)
{
    // The second box is too large for a float half-diagonal: normalised in
    // double, and written back the same way.
    const float farShift[3] = {1000.0f, -250.0f, 4.25f};
    const float wideShift[3] = {2.0e20f, -1.0e20f, 5.0e19f};
    struct Case {
        const char* name;
        float scale;
        const float* shift;
        float largest;  // the largest magnitude in play
    };
    const Case cases[] = {
        {"far", 37.5f, farShift, 1100.0f},
        {"wide", 1.0e20f, wideShift, 3.5e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batchtest::TempDir dir;
        const shapes::Shape far = MovedTorus(c.scale, c.shift);
        const std::string input = dir.Path("far.ply"), out = dir.Path("out.ply"), unit = dir.Path("unit.ply");
        ASSERT_TRUE(shapes::Write(far, input.c_str(), PlyWriteFormat::Ascii));
        ASSERT_EQ(RunBatch({input, "-q", "-o", out}).status, 0);
        ASSERT_EQ(RunBatch({input, "-q", "-o", unit, "--unit-sphere"}).status, 0);

        batchtest::PlyData back, normalised;
        ASSERT_TRUE(batchtest::ReadWrittenBinary(out, &back));
        ASSERT_TRUE(batchtest::ReadWrittenBinary(unit, &normalised));
        ASSERT_EQ(back.vertices.size(), 6 * far.xyz.size() / 3);
        // Each coordinate within a few float steps of the largest magnitude in
        // play: the round trip divides by the scale and multiplies back.
        const float tolerance = 8 * FLT_EPSILON * c.largest;
        float worst = 0.0f;
        double unitMax = 0.0;
        for (size_t v = 0; v < far.xyz.size() / 3; ++v)
            for (int k = 0; k < 3; ++k) {
                worst = std::max(worst, std::fabs(back.vertices[6 * v + k] - far.xyz[3 * v + k]));
                unitMax = std::max(unitMax, std::fabs(double(normalised.vertices[6 * v + k])));
            }
        EXPECT_LE(worst, tolerance);
        EXPECT_LE(unitMax, 1.0 + 1e-6) << "--unit-sphere keeps the normalised positions";
        // The normals are those computed, in both.
        for (size_t v = 0; v < far.xyz.size() / 3; ++v)
            for (int k = 3; k < 6; ++k) ASSERT_EQ(back.vertices[6 * v + k], normalised.vertices[6 * v + k]) << v;
        EXPECT_EQ(back.faces, normalised.faces);
    }
}

TEST(InputFrame, MeshesTheNormalisationLeavesAloneKeepTheIdentity)
{
    // One point: no box to scale. The identity frame writes it as it is.
    CMesh single;
    shapes::Shape s;
    s.xyz = {5.0f, 6.0f, 7.0f, 5.0f, 6.0f, 7.0f, 5.0f, 6.0f, 7.0f};
    s.tri = {0, 1, 2};
    shapes::ToArrays(s, &single.nPoints, &single.pPoints, &single.nFaces, &single.pFaces);
    const InputFrame frame = MeasureInputFrame(single);
    EXPECT_EQ(frame.scale, 1.0f);
    EXPECT_EQ(frame.cx, 0.0f);
    const std::vector<POINT_PLY> points = PointsInInputFrame(frame, single);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 5.0f);
    EXPECT_EQ(points[2].z, 7.0f);
}

} // namespace
