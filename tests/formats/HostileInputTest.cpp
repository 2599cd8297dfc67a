// Inputs at the edges of sizes and values: tokens without end, and meshes in
// units so small or so large that float products leave their range.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FormatsTestSupport.h"

namespace {

using formatstest::MeshRun;
using formatstest::ReadBytes;
using formatstest::ReadThroughPipe;

const char kPlyHeader[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// A token where a number belongs, on the line given (from 1), in every text
// reader; before it, prefix, after it, the rest of a valid file.
struct LongTokenCase {
    const char* name;  // the file name, which picks the reader
    std::string prefix;
    std::string suffix;
    int line;
    const char* where;  // how the message names the place
    int point;          // the point whose x the token is
};

std::vector<LongTokenCase> LongTokenCases()
{
    return {
        {"t.ply", std::string(kPlyHeader) + "0 0 0\n", " 0 0\n0 1 0\n3 0 1 2\n", 11, "line 11, byte 160", 1},
        {"t.obj", "v 0 0 0\nv ", " 0 0\nv 0 1 0\nf 1 2 3\n", 2, "line 2", 1},
        {"t.off", "OFF\n3 1 0\n0 0 0\n", " 0 0\n0 1 0\n3 0 1 2\n", 4, "line 4", 1},
        {"t.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex ", " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n",
         4, "line 4", 0},
    };
}

// A token of zeros far longer than any number: refused where it stands, in
// memory that does not grow with it; the same through a pipe, whose size
// cannot be told (the PLY message then counts from the header's end).
TEST(LongTokens, AreDataErrorsWithTheirPlace)
{
    const std::string zeros(200000, '0');
    for (const LongTokenCase& c : LongTokenCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.prefix + zeros + c.suffix;
        MeshRun inMemory;
        ReadBytes(bytes, c.name, &inMemory);
        EXPECT_FALSE(inMemory.ok);
        EXPECT_NE(inMemory.Error().find("more than 512 bytes"), std::string::npos) << inMemory.Error();
        EXPECT_NE(inMemory.Error().find(c.where), std::string::npos) << inMemory.Error();

        MeshRun piped;
        ReadThroughPipe(bytes, c.name, &piped);
        EXPECT_FALSE(piped.ok);
        EXPECT_NE(piped.Error().find("more than 512 bytes"), std::string::npos) << piped.Error();
        const std::string pipedLine =
            std::string(c.name) == "t.ply" ? "line 2 after the header, byte 6" : "line " + std::to_string(c.line);
        EXPECT_NE(piped.Error().find(pipedLine), std::string::npos) << piped.Error();
    }
}

// Just below the limit a long but valid number is read as the C library
// reads it: the limit refuses nothing a number needs.
TEST(LongTokens, ALongValidNumberIsRead)
{
    const std::string one = "1." + std::string(500, '0');
    for (const LongTokenCase& c : LongTokenCases()) {
        SCOPED_TRACE(c.name);
        MeshRun run;
        ReadBytes(c.prefix + one + c.suffix, c.name, &run);
        ASSERT_TRUE(run.ok) << run.Error();
        EXPECT_EQ(run.Position(c.point)[0], 1.0f);
    }
}

// A closed tetrahedron wound outward, its corners scaled by s, as PLY and as
// OFF (the finishing stage is the readers' shared one).
std::string Tetrahedron(double s, bool off)
{
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::string text = off ? "OFF\n4 4 0\n"
                           : "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n";
    char line[128];
    for (const auto& q : p) {
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", q[0] * s, q[1] * s, q[2] * s);
        text += line;
    }
    text += "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
    return text;
}

// The normal test does not depend on the units: from 1e-24 to 1e20 the
// same verdict, the faces as the file wound them, every face normal a unit
// vector pointing away from the solid's centre.
TEST(ScaledTetrahedron, SameVerdictAndFacesAtEveryScale)
{
    const double scales[] = {1e-24, 1e-20, 1e-17, 1e-12, 1e-3, 1, 1e3, 1e12, 1e15, 1e18, 1e20};
    const std::vector<std::vector<uint32_t>> wound = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (bool off : {false, true}) {
        for (double s : scales) {
            SCOPED_TRACE(std::string(off ? "OFF" : "PLY") + " at scale " + std::to_string(s));
            MeshRun run;
            ReadBytes(Tetrahedron(s, off), off ? "t.off" : "t.ply", &run);
            ASSERT_TRUE(run.ok) << run.Error();
            EXPECT_NE(run.out.find("Normal tests      : Success (Good=1, Bad=0)"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("inverted"), std::string::npos) << run.out;
            for (int f = 0; f < 4; ++f) {
                EXPECT_EQ(run.Corners(f), wound[f]) << "face " << f;
                const FACE_PLY& face = run.faces[f];
                const double n[3] = {face.nx, face.ny, face.nz};
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6) << "face " << f;
                // The face's centroid less the solid's (s / 4 on each axis),
                // in units of s, along the normal.
                double along = 0.0;
                for (int a = 0; a < 3; ++a) {
                    double centroid = 0.0;
                    for (int k = 0; k < 3; ++k) centroid += run.Position(static_cast<int>(face.pVertex[k]))[a] / s;
                    along += (centroid / 3.0 - 0.25) * n[a];
                }
                EXPECT_GT(along, 0.05) << "face " << f << " points inward";
            }
        }
    }
}

} // namespace
