// ReadPly takes the normals and the coherence counts in one walk over the
// faces; it must hand over the same records and print the same lines as the
// stages PLY_ProcessNormals, PLY_CoherenceCheck, PLY_RemoveInvalidFaces and
// the repair run one after another on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PlyTestSupport.h"
#include "ply/PlyInternal.h"
#include "tests/support/Shapes.h"
#include "ply/readPLY.h"

namespace {

using plytest::Form;

struct Polygons {
    std::vector<float> xyz;
    std::vector<float> normals;  // empty: the file declares none
    std::vector<std::vector<uint32_t>> faces;
};

Polygons FromShape(const shapes::Shape& s)
{
    Polygons p;
    p.xyz = s.xyz;
    for (int i = 0; i < s.Faces(); ++i) p.faces.push_back({s.tri[3 * i], s.tri[3 * i + 1], s.tri[3 * i + 2]});
    return p;
}

std::string FileOf(const Polygons& p, Form form)
{
    const int n = static_cast<int>(p.xyz.size() / 3);
    std::string decl = "element vertex " + std::to_string(n) +
                       "\nproperty float x\nproperty float y\nproperty float z\n";
    if (!p.normals.empty()) decl += "property float nx\nproperty float ny\nproperty float nz\n";
    decl += "element face " + std::to_string(p.faces.size()) + "\nproperty list uchar int vertex_indices\n";
    plytest::Data d(form);
    for (int i = 0; i < n; ++i) {
        d.F(p.xyz[3 * i]).F(p.xyz[3 * i + 1]).F(p.xyz[3 * i + 2]);
        if (!p.normals.empty()) d.F(p.normals[3 * i]).F(p.normals[3 * i + 1]).F(p.normals[3 * i + 2]);
        d.NewLine();
    }
    for (const auto& f : p.faces) {
        d.U8(static_cast<unsigned>(f.size()));
        for (uint32_t c : f) d.I32(static_cast<int32_t>(c));
        d.NewLine();
    }
    return plytest::File(form, decl, d.Bytes());
}

// The stages in the driver's order, on data read by the data readers; the
// lines from "Coherence check:" up to the trace.
struct Staged {
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint32_t* pool = nullptr;  // kept: removing every face leaves no face to hold it
    std::string out;
    ~Staged()
    {
        std::free(pool);
        std::free(faces);
        std::free(points);
    }
};

void RunStages(const std::string& bytes, Staged* s)
{
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    int endian = 0, ascii = 0, nGroups = 0;
    uint8_t types[5] = {0, 0, 0, 0, 0};
    int positions[5] = {-1, -1, -1, -1, -1};
    PLY_LAYOUT layout;
    testing::internal::CaptureStdout();
    ASSERT_EQ(PLY_ScanPlyHeader(f, &endian, &ascii, &s->nPoints, &s->nFaces, &nGroups, types, positions, &layout), 1);
    s->points = static_cast<POINT_PLY*>(std::calloc(s->nPoints, sizeof(POINT_PLY)));
    s->faces = static_cast<FACE_PLY*>(std::calloc(s->nFaces, sizeof(FACE_PLY)));
    bool ok;
    if (ascii)
        ok = PLY_ReadAsciiPlyData(f, s->nPoints, s->points, s->nFaces, s->faces, nGroups, positions, &layout);
    else
        ok = PLY_ReadBinaryPlyData(f, s->nPoints, s->points, s->nFaces, s->faces, nGroups, positions,
                                   static_cast<char>(PLY_which_endian() ^ endian), &layout);
    std::fclose(f);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    if (s->nFaces > 0) s->pool = s->faces[0].pVertex;

    testing::internal::CaptureStdout();
    PLY_ProcessNormals(s->nPoints, s->points, s->nFaces, s->faces, types);
    const uint8_t flags = PLY_CoherenceCheck(s->nPoints, s->points, s->nFaces, s->faces);
    const int removed = PLY_RemoveInvalidFaces(s->nPoints, &s->nFaces, s->faces, flags != 0x81);
    if (removed)
        std::printf("\tRemoved faces     : %d (fewer than 3 or more than 255 corners, or a corner"
                    " index not below the vertex count)\n",
                    removed);
    if (flags & 0x10) PLY_InvertNormals(s->nPoints, s->points, s->nFaces, s->faces, types);
    else if (types[PLY_SLOT_NORMALS] != 0)
        PLY_InvertFaceNormalsIfNeeded(s->nPoints, s->points, s->nFaces, s->faces, types);
    s->out = testing::internal::GetCapturedStdout();
}

std::string CoherenceToTrace(const std::string& out)
{
    const size_t from = out.find("Coherence check:");
    const size_t to = out.find("TRACE : 10 first vertex");
    if (from == std::string::npos || to == std::string::npos) return "(no coherence section) " + out;
    return out.substr(from, to - from);
}

void ExpectSameAsStages(const Polygons& p, Form form, const char* what)
{
    SCOPED_TRACE(std::string(what) + ", " + plytest::FormName(form));
    const std::string bytes = FileOf(p, form);
    plytest::ReadResult read;
    plytest::ReadBytes(bytes, &read);
    ASSERT_TRUE(read.ok) << read.Error();
    Staged staged;
    RunStages(bytes, &staged);

    EXPECT_EQ(CoherenceToTrace(read.out), staged.out);
    ASSERT_EQ(read.nPoints, staged.nPoints);
    ASSERT_EQ(read.nFaces, staged.nFaces);
    // Bit for bit: every float of every point (the normals included).
    EXPECT_EQ(std::memcmp(read.points, staged.points, sizeof(POINT_PLY) * read.nPoints), 0);
    int differing = 0;
    for (int i = 0; i < read.nFaces; ++i) {
        const FACE_PLY& a = read.faces[i];
        const FACE_PLY& b = staged.faces[i];
        const bool same = a.nVertex == b.nVertex && std::memcmp(a.pVertex, b.pVertex, 4 * a.nVertex) == 0 &&
                          std::memcmp(&a.nx, &b.nx, sizeof(float)) == 0 &&
                          std::memcmp(&a.ny, &b.ny, sizeof(float)) == 0 &&
                          std::memcmp(&a.nz, &b.nz, sizeof(float)) == 0;
        if (!same && differing++ < 3) ADD_FAILURE() << "face " << i << " differs";
    }
    EXPECT_EQ(differing, 0);
}

// A torus with faces flipped and dropped at random, an edge used by three
// faces, faces that are removed (two corners, a repeated corner is kept), a
// quad and a point of no face.
Polygons Damaged()
{
    Polygons p = FromShape(shapes::Torus(24, 10));
    std::mt19937 rng(11);
    std::vector<std::vector<uint32_t>> kept;
    for (auto& f : p.faces) {
        const unsigned r = rng() % 12;
        if (r == 0) continue;
        if (r < 3) std::reverse(f.begin(), f.end());
        kept.push_back(f);
    }
    p.faces = kept;
    p.faces.push_back({0, 1, 2});
    p.faces.push_back({0, 1});
    p.faces.push_back({3, 3, 4});
    p.faces.push_back({5, 6, 7, 8});
    p.xyz.insert(p.xyz.end(), {0.25f, 0.5f, 3.0f});
    return p;
}

TEST(PlyFacePass, ReadPlyMatchesTheStagesInTurn)
{
    const Polygons torus = FromShape(shapes::Torus(30, 12));
    Polygons inward = torus;
    for (auto& f : inward.faces) std::reverse(f.begin(), f.end());
    // File normals pointing inward on outward faces, then on inward faces.
    Polygons fileNormals = torus;
    for (size_t i = 0; i < torus.xyz.size(); i += 3)
        fileNormals.normals.insert(fileNormals.normals.end(), {-torus.xyz[i], -torus.xyz[i + 1], -torus.xyz[i + 2]});
    Polygons fileNormalsInward = fileNormals;
    fileNormalsInward.faces = inward.faces;
    Polygons outOfRange = torus;
    outOfRange.faces[40][1] = static_cast<uint32_t>(torus.xyz.size() / 3);
    Polygons fan;  // one bucket of edge records far above the small-bucket sizes
    fan.xyz = {0, 0, 0};
    for (int i = 0; i < 100; ++i) {
        fan.xyz.insert(fan.xyz.end(), {std::cos(0.0628f * i), std::sin(0.0628f * i), 0.01f * (i % 3)});
        fan.faces.push_back({0, static_cast<uint32_t>(1 + i), static_cast<uint32_t>(1 + (i + 1) % 100)});
    }
    fan.faces.push_back({0, 2, 1});

    for (Form form : {Form::Little, Form::Big, Form::Ascii}) {
        ExpectSameAsStages(torus, form, "closed torus");
        ExpectSameAsStages(inward, form, "inward torus");
        ExpectSameAsStages(fileNormals, form, "file normals inward");
        ExpectSameAsStages(fileNormalsInward, form, "file normals and faces inward");
        ExpectSameAsStages(Damaged(), form, "damaged torus");
        ExpectSameAsStages(outOfRange, form, "index out of range");
        ExpectSameAsStages(fan, form, "fan");
    }
}

TEST(PlyFacePass, DamagedTorusReportsItsFindings)
{
    // The comparison above would pass with both sides wrong in the same way;
    // this pins what the damaged mesh must report.
    plytest::ReadResult read;
    plytest::ReadBytes(FileOf(Damaged(), Form::Little), &read);
    ASSERT_TRUE(read.ok) << read.Error();
    EXPECT_NE(read.out.find("\tUnconnected points: 1 "), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("\tUnshared edges    : 0 "), std::string::npos) << read.out;
    EXPECT_EQ(read.out.find("\tInverted facets   : 0 "), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("\tRemoved faces     : 1 "), std::string::npos) << read.out;
    for (int i = 0; i < read.nFaces; ++i) ASSERT_GE(read.faces[i].nVertex, 3) << "face " << i;
}

} // namespace
