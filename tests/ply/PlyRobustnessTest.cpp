// Damaged input: every prefix of valid files, absurd counts, counts that the
// file cannot hold. A clean error each time, never an overrun or a hang.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PlyTestSupport.h"
#include "ply/PlyInternal.h"
#include "ply/writePLY.h"
#include "tests/support/Shapes.h"
#include "tests/support/AsAProgram.h"

using plytest::Data;
using plytest::Form;
using plytest::ReadResult;

namespace {

// A small file with every point group, a face property before and after the
// list, and a quad.
std::string RichFile(Form form)
{
    Data d(form);
    const float pts[5][3] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, -1}};
    for (int i = 0; i < 5; ++i) {
        d.F(pts[i][0]).F(pts[i][1]).F(pts[i][2]);
        d.U8(10 * i).U8(20).U8(255);
        d.Value(PLY_SCALAR_FLOAT64, 0.5 * i).F(0.25f);
        d.Value(PLY_SCALAR_INT16, -i).Value(PLY_SCALAR_UINT16, i);
        d.F(1).F(0.75f).NewLine();
    }
    const uint32_t faces[][4] = {{0, 1, 2, 3}, {4, 1, 0, 0}, {4, 2, 1, 0}, {4, 3, 2, 0}, {4, 0, 3, 0}};
    for (int i = 0; i < 5; ++i) {
        const int n = i == 0 ? 4 : 3;
        d.Value(PLY_SCALAR_UINT8, i);
        d.Value(PLY_SCALAR_UINT16, n);
        for (int k = 0; k < n; ++k) d.Value(PLY_SCALAR_INT32, faces[i][k]);
        d.Value(PLY_SCALAR_FLOAT32, 1.5).NewLine();
    }
    return plytest::File(form,
                         "comment every group\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
                         "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                         "property double u\nproperty float v\nproperty short nx\nproperty ushort ny\n"
                         "property float nz\nproperty float confidence\n"
                         "element face 5\nproperty uchar flags\nproperty list ushort int vertex_indices\n"
                         "property float quality\nelement edge 0\nproperty int vertex1\n",
                         d.Bytes());
}

class PrefixTest : public testing::TestWithParam<Form> {};

TEST_P(PrefixTest, EveryPrefixGivesACleanError)
{
    const std::string file = RichFile(GetParam());
    ReadResult whole;
    plytest::ReadBytes(file, &whole);
    ASSERT_TRUE(whole.ok) << whole.Error();
    ASSERT_EQ(whole.nFaces, 5);
    EXPECT_EQ(whole.points[4].z, -1.0f);
    EXPECT_EQ(whole.points[1].red, 10.0f / 255);
    EXPECT_EQ(whole.points[3].u, 1.5f);
    EXPECT_EQ(whole.points[2].v, 0.25f);
    EXPECT_EQ(whole.mask & 0x02, 0) << "short normals have type code 0: recomputed";
    EXPECT_EQ(whole.points[2].confidence, 0.75f);

    const size_t dataStart = file.find("end_header") + 11;
    for (size_t n = 0; n < file.size(); ++n) {
        ReadResult run;
        // A copy of exactly n bytes, so that a read past the prefix is an overrun ASan sees.
        plytest::ReadBytes(file.substr(0, n), &run);
        if (run.ok) {
            // Only an ASCII file cut inside its last number ("1.5" to "1.")
            // still reads: nothing can tell that apart from a shorter number.
            EXPECT_EQ(GetParam(), Form::Ascii) << n;
            EXPECT_GT(n, file.rfind(' ')) << n;
            continue;
        }
        EXPECT_EQ(run.points, nullptr);
        EXPECT_EQ(run.faces, nullptr);
        if (n < dataStart - 1) EXPECT_EQ(run.Error(), "(ReadPly) : invalid PLY header") << n;
        else EXPECT_TRUE(run.Error().find("more than the file can hold") != std::string::npos ||
                         run.Error().find(": data ends early") != std::string::npos ||
                         run.Error().find(": value is not a valid ") != std::string::npos)
            << n << run.Error();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PrefixTest, testing::Values(Form::Ascii, Form::Little, Form::Big),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(plytest::FormName(info.param)); });

// Restores the default block size when a test ends.
struct BlockSize {
    explicit BlockSize(size_t bytes) { PLY_SetBlockSize(bytes); }
    ~BlockSize() { PLY_SetBlockSize(size_t(1) << 20); }
};

void ExpectSameRead(const ReadResult& a, const ReadResult& b, const std::string& what)
{
    ASSERT_EQ(a.ok, b.ok) << what;
    EXPECT_EQ(a.out, b.out) << what;
    EXPECT_EQ(a.Error(), b.Error()) << what;
    if (!a.ok) return;
    ASSERT_EQ(a.nPoints, b.nPoints) << what;
    ASSERT_EQ(a.nFaces, b.nFaces) << what;
    EXPECT_EQ(std::memcmp(a.points, b.points, sizeof(POINT_PLY) * static_cast<size_t>(a.nPoints)), 0) << what;
    for (int i = 0; i < a.nFaces; ++i) ASSERT_EQ(a.Corners(i), b.Corners(i)) << what << " face " << i;
}

TEST_P(PrefixTest, SmallBlocksReadEveryPrefixTheSame)
{
    // Blocks of 16 to 40 bytes put a block boundary inside every kind of
    // value, row and token; each prefix must read as with one large block.
    const std::string file = RichFile(GetParam());
    for (size_t n = 0; n <= file.size(); n += 7) {
        ReadResult whole;
        plytest::ReadBytes(file.substr(0, n), &whole);
        for (size_t block : {16, 23, 40}) {
            BlockSize small(block);
            ReadResult run;
            plytest::ReadBytes(file.substr(0, n), &run);
            ExpectSameRead(whole, run, std::to_string(n) + " bytes, block " + std::to_string(block));
        }
    }
}

// Values up to the longest token a value may be (kPlyLongestToken) cross
// many blocks whole.
TEST(PlyRobustness, ValueLongerThanABlock)
{
    BlockSize small(16);
    const std::string one = "1" + std::string(300, '0') + "e-300";
    ReadResult run;
    plytest::ReadBytes(plytest::File(Form::Ascii,
                                     "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                                     "element face 0\n",
                                     one + " " + std::string(5000, ' ') + "-" + one + "\n0." + std::string(400, '0') +
                                         "5e401\n"),
                       &run);
    ASSERT_TRUE(run.ok) << run.Error();
    EXPECT_EQ(run.points[0].x, 1.0f);
    EXPECT_EQ(run.points[0].y, -1.0f);
    EXPECT_EQ(run.points[0].z, 5.0f);
}

TEST(PlyRobustness, LargeFilesCrossManyBlocks)
{
    // A torus of some 60k triangles read back from every form with the
    // default blocks: the exact values and corners written.
    const shapes::Shape torus = shapes::TorusWithFaces(60000);
    for (PlyWriteFormat format :
         {PlyWriteFormat::Ascii, PlyWriteFormat::BinaryLittleEndian, PlyWriteFormat::BinaryBigEndian}) {
        const std::string path = plytest::WriteTemp("torus.ply", "");
        ASSERT_TRUE(shapes::Write(torus, path.c_str(), format));
        int nPoints = 0, nFaces = 0;
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        testing::internal::CaptureStdout();
        const uint8_t mask = ReadPly(path.c_str(), &nPoints, &points, &nFaces, &faces);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(mask, 0x41) << out;
        ASSERT_EQ(nPoints, torus.Points());
        ASSERT_EQ(nFaces, torus.Faces());
        for (int i = 0; i < nPoints; ++i) {
            ASSERT_EQ(points[i].x, torus.xyz[3 * i]) << i;
            ASSERT_EQ(points[i].y, torus.xyz[3 * i + 1]) << i;
            ASSERT_EQ(points[i].z, torus.xyz[3 * i + 2]) << i;
        }
        for (int i = 0; i < nFaces; ++i) {
            ASSERT_EQ(faces[i].nVertex, 3);
            for (int k = 0; k < 3; ++k) ASSERT_EQ(faces[i].pVertex[k], torus.tri[3 * i + k]) << i;
        }
        PLY_FreeArrays(nFaces, points, faces);
    }
}

TEST(PlyRobustness, PrefixesOfAGeneratedMesh)
{
    // Binary files of a torus from the shape library, cut inside the faces:
    // the count checks pass, so the face reader itself must stop.
    const shapes::Shape torus = shapes::Torus(6, 4);
    for (PlyWriteFormat format : {PlyWriteFormat::BinaryLittleEndian, PlyWriteFormat::BinaryBigEndian}) {
        const std::string path = plytest::WriteTemp("torus.ply", "");
        ASSERT_TRUE(shapes::Write(torus, path.c_str(), format));
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string file;
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) file.append(buf, got);
        std::fclose(f);
        for (size_t cut = 1; cut < 13 * 48; ++cut) {
            ReadResult run;
            plytest::ReadBytes(file.substr(0, file.size() - cut), &run);
            ASSERT_FALSE(run.ok) << cut;
            EXPECT_NE(run.Error().find("face"), std::string::npos) << run.Error();
        }
    }
}

TEST(PlyRobustness, CountsTheFileCannotHold)
{
    const std::string decl = "property float x\nproperty float y\nproperty float z\n";
    const struct {
        std::string header;
        const char* error;
    } rows[] = {
        {"element vertex -1\n" + decl + "element face 0\n", "(ReadPly) : negative vertex count (-1)"},
        {"element vertex 0\n" + decl + "element face -5\n", "(ReadPly) : negative face count (-5)"},
        {"element vertex 2000000000\n" + decl + "element face 1\n",
         "(ReadPly) : vertex count 2000000000 is more than the file can hold"},
        {"element vertex 99999999999\n" + decl + "element face 1\n",
         "(ReadPly) : vertex count 99999999999 is more than 2147483647"},
        {"element vertex 1\n" + decl + "element face 2147483647\nproperty list uchar int vertex_indices\n",
         "(ReadPly) : face count 2147483647 is more than the file can hold"},
    };
    for (Form form : {Form::Ascii, Form::Little}) {
        for (const auto& r : rows) {
            ReadResult run;
            plytest::ReadBytes(plytest::File(form, r.header, std::string(64, form == Form::Ascii ? ' ' : '\0')), &run);
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.Error(), r.error);
        }
    }
}

TEST(PlyRobustness, HugeListCountEndsEarlyWithoutAllocating)
{
    Data d(Form::Little);
    d.F(0).F(0).F(0);
    d.U32(4000000000u).U32(0).U32(0).U32(0);
    ReadResult run;
    plytest::ReadBytes(plytest::File(Form::Little,
                                     "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                                     "element face 1\nproperty list uint uint vertex_indices\n",
                                     d.Bytes()),
                       &run);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.Error(), "(PLY_ReadBinaryPlyData) : face 0: data ends early");
}

// A stream whose size cannot be known in advance: the counts are not
// checked against it, and the readers still stop cleanly at its end.
void ReadThroughPipe(const std::string& bytes, ReadResult* run)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_LT(bytes.size(), 60000u) << "must fit the pipe's buffer";
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    FILE* f = fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(PLY_RemainingBytes(f), -1);
    run->nPoints = run->nFaces = 0;
    testing::internal::CaptureStdout();
    run->ok = PLY_ReadPlyStream(f, &run->nPoints, &run->points, &run->nFaces, &run->faces, &run->mask, &run->status);
    run->out = testing::internal::GetCapturedStdout();
    std::fclose(f);
}

TEST(PlyRobustness, StreamsOfUnknownSize)
{
    for (Form form : {Form::Ascii, Form::Little, Form::Big}) {
        const std::string file = plytest::Tetrahedron(form);
        ReadResult whole, fromPipe, cut;
        plytest::ReadBytes(file, &whole);
        ReadThroughPipe(file, &fromPipe);
        ExpectSameRead(whole, fromPipe, plytest::FormName(form));
        ReadThroughPipe(file.substr(0, file.size() - 6), &cut);
        EXPECT_FALSE(cut.ok);
        EXPECT_NE(cut.Error().find("face 3: data ends early"), std::string::npos) << cut.Error();
        EXPECT_EQ(cut.faces, nullptr);
    }
}

// The bytes through a pipe from a writer thread of their own, so that they
// may be more than the pipe's buffer holds.
void ReadThroughLongPipe(const std::string& bytes, ReadResult* run)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
    });
    FILE* f = fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    run->nPoints = run->nFaces = 0;
    testing::internal::CaptureStdout();
    run->ok = PLY_ReadPlyStream(f, &run->nPoints, &run->points, &run->nFaces, &run->faces, &run->mask, &run->status);
    run->out = testing::internal::GetCapturedStdout();
    std::fclose(f);
    writer.join();
}

std::string Slurp(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return bytes;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

TEST(PlyRobustness, LongStreamsOfUnknownSizeGrowTheirArrays)
{
    // Several times the arrays' first blocks, so that points, faces and the
    // index block all grow (and the index block moves) while rows arrive.
    const shapes::Shape torus = shapes::TorusWithFaces(30000);
    const struct {
        PlyWriteFormat format;
        const char* name;
    } forms[] = {{PlyWriteFormat::Ascii, "ascii"},
                 {PlyWriteFormat::BinaryLittleEndian, "little"},
                 {PlyWriteFormat::BinaryBigEndian, "big"}};
    for (const auto& form : forms) {
        const std::string path = plytest::WriteTemp(std::string("torus_") + form.name + ".ply", "");
        ASSERT_TRUE(shapes::Write(torus, path.c_str(), form.format));
        const std::string bytes = Slurp(path);
        ReadResult whole, fromPipe;
        plytest::ReadBytes(bytes, &whole);
        ASSERT_TRUE(whole.ok) << whole.Error();
        ReadThroughLongPipe(bytes, &fromPipe);
        ExpectSameRead(whole, fromPipe, form.name);
        for (int i = 1; i < fromPipe.nFaces; ++i)
            ASSERT_EQ(fromPipe.faces[i].pVertex, fromPipe.faces[i - 1].pVertex + fromPipe.faces[i - 1].nVertex)
                << "index lists back to back, face " << i;
    }
}

// A few hundred bytes that promise 10^8 faces: read from a pipe, whose size cannot be
// known, the reader must fail at the end of the bytes, having taken memory
// for what arrived, not for what was promised.
std::string PromisesTooMuch()
{
    Data d(Form::Little);
    for (int i = 0; i < 4; ++i) d.F(static_cast<float>(i & 1)).F(static_cast<float>(i >> 1)).F(0);
    d.U8(3).I32(0).I32(1).I32(2).U8(3).I32(1).I32(3).I32(2);
    return plytest::File(Form::Little,
                                           "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                           "element face 100000000\nproperty list uchar int vertex_indices\n",
                                           d.Bytes());
}

TEST(PlyRobustness, ShortPipePromisingMillionsOfFaces)
{
    ReadResult run;
    ReadThroughPipe(PromisesTooMuch(), &run);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.Error(), "(PLY_ReadBinaryPlyData) : face 2: data ends early");
    EXPECT_EQ(run.points, nullptr);
    EXPECT_EQ(run.faces, nullptr);
}

// In a child limited to 64 MiB of address space: the reader fails with the
// data's reason, not for want of the 2.4 GB the promised faces would take.
void ReadPromiseUnderLimit()
{
    const std::string file = PromisesTooMuch();
    struct rlimit limit = {size_t(64) << 20, size_t(64) << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(5);
    ReadResult run;
    ReadThroughPipe(file, &run);
    std::fprintf(stderr, "%s", run.Error().c_str());
    std::exit(run.ok ? 8 : 3);
}

// Death tests under a 1 GiB address-space limit: a count the file cannot hold
// must be refused before anything of its size is allocated.
void ReadUnderLimit(const std::string& path)
{
    struct rlimit limit = {size_t(1) << 30, size_t(1) << 30};
    setrlimit(RLIMIT_AS, &limit);
    if (!std::freopen("/dev/null", "w", stdout)) std::exit(4);
    int n = 0, m = 0;
    POINT_PLY* p = nullptr;
    FACE_PLY* f = nullptr;
    ReadPly(path.c_str(), &n, &p, &m, &f);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

TEST(PlyRobustnessDeathTest, HugeCountsInATinyFile)
{
    if (kAsan) GTEST_SKIP() << "RLIMIT_AS cannot be combined with AddressSanitizer's shadow memory";
    const std::string decl = "property float x\nproperty float y\nproperty float z\n";
    const struct {
        std::string header;
        const char* stderrLine;
    } rows[] = {
        {"element vertex 2000000000\n" + decl + "element face 2000000000\n",
         "^Error: \\(ReadPly\\) : vertex count 2000000000 is more than the file can hold\n$"},
        {"element vertex 3\n" + decl + "element face 2000000000\n",
         "^Error: \\(ReadPly\\) : face count 2000000000 is more than the file can hold\n$"},
        {"element vertex -7\n" + decl + "element face 1\n", "^Error: \\(ReadPly\\) : negative vertex count \\(-7\\)\n$"},
    };
    int i = 0;
    for (const auto& r : rows) {
        const std::string path = plytest::WriteTemp("huge" + std::to_string(i++) + ".ply",
                                                    plytest::File(Form::Little, r.header, std::string(100, '\0')));
        EXPECT_EXIT(ExitAsAProgram([&] { ReadUnderLimit(path); }), testing::ExitedWithCode(1), r.stderrLine);
    }
}

TEST(PlyRobustnessDeathTest, PipePromisingMillionsOfFacesUnderALimit)
{
    if (kAsan) GTEST_SKIP() << "RLIMIT_AS cannot be combined with AddressSanitizer's shadow memory";
    EXPECT_EXIT(ReadPromiseUnderLimit(), testing::ExitedWithCode(3),
                "^\\(PLY_ReadBinaryPlyData\\) : face 2: data ends early$");
}

TEST(PlyRobustnessDeathTest, ReaderStillWorksUnderTheLimit)
{
    if (kAsan) GTEST_SKIP() << "RLIMIT_AS cannot be combined with AddressSanitizer's shadow memory";
    // The limit itself does not break a normal read: the child exits 3 after it.
    const std::string path = plytest::WriteTemp("small.ply", plytest::Tetrahedron(Form::Little));
    EXPECT_EXIT(
        {
            ReadUnderLimit(path);
            std::fprintf(stderr, "read");
            std::exit(3);
        },
        testing::ExitedWithCode(3), "^read$");
}

} // namespace
