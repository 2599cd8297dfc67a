/*
 * Feeds bytes to a mesh reader from memory, a pipe or a file, and keeps the result for the tests
 * to compare. ReadBytes and ReadThroughPipe differ in the stream they open; both hand it to Run,
 * which fills a MeshRun that later frees the arrays. WriteTemp notes its paths in a shared list,
 * which a global test environment empties from the disk at the end.
 */
#include "FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ply/PlyInput.h"

namespace formatstest {

namespace {

std::vector<std::string>& Written()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static std::vector<std::string> files;
    return files;
}

// Files written by WriteTemp go once every test of the process has run (never
// in a death test's child, which ends before).
class RemoveWritten : public testing::Environment {
public:
    void TearDown() override
    {
        for (const std::string& f : Written()) std::remove(f.c_str());
    }
};

// Registered during static initialisation, before the tests start; googletest owns the object and
// deletes it.
testing::Environment* const kRemoveWritten = testing::AddGlobalTestEnvironment(new RemoveWritten);

void Run(FILE* f, const std::string& name, MeshRun* run, Reader reader)
{
    // Nothing here frees the arrays of an earlier read, so each read needs a fresh MeshRun.
    run->nPoints = 0;
    run->nFaces = 0;
    testing::internal::CaptureStdout();
    run->ok = reader(f, name.c_str(), &run->nPoints, &run->points, &run->nFaces, &run->faces, &run->mask,
                             &run->status);
    std::fflush(stdout);
    run->out = testing::internal::GetCapturedStdout();
}

} // namespace

MeshRun::~MeshRun() { PLY_FreeArrays(nFaces, points, faces); }

std::vector<uint32_t> MeshRun::Corners(int face) const
{
    return std::vector<uint32_t>(faces[face].pVertex, faces[face].pVertex + faces[face].nVertex);
}

std::vector<float> MeshRun::Position(int point) const
{
    return {points[point].x, points[point].y, points[point].z};
}

void ReadBytes(const std::string& bytes, const std::string& name, MeshRun* run, Reader reader)
{
    // fmemopen refuses an empty buffer; a temporary file stands in for it.
    FILE* f = bytes.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    // A failed ASSERT leaves only this function; the caller goes on with a run whose ok is still
    // false if it was fresh.
    ASSERT_NE(f, nullptr);
    Run(f, name, run, reader);
    std::fclose(f);
}

void ReadThroughPipe(const std::string& bytes, const std::string& name, MeshRun* run, Reader reader)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A pipe holds a limited number of bytes, so writing a large input before reading on the same
    // thread would block for good.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            // write may take only part of the bytes, hence the loop.
            const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // The reader sees the end of the stream only once the write end is closed.
        close(fds[1]);
    });
    FILE* f = fdopen(fds[0], "rb");
    EXPECT_NE(f, nullptr);
    if (f) {
        Run(f, name, run, reader);
        // Closed before the join, since a writer stuck on a full pipe would otherwise wait for a
        // reader that has stopped.
        std::fclose(f);
    }
    writer.join();
}

void ExpectSameMesh(const MeshRun& a, const MeshRun& b, const std::string& what)
{
    ASSERT_TRUE(a.ok) << what << ": " << a.Error();
    ASSERT_TRUE(b.ok) << what << ": " << b.Error();
    // Unequal counts end the comparison here, before the loops index both meshes by the counts of
    // a.
    ASSERT_EQ(a.nPoints, b.nPoints) << what;
    ASSERT_EQ(a.nFaces, b.nFaces) << what;
    EXPECT_EQ(a.mask, b.mask) << what;
    // Compares bytes, so 0.0 and -0.0 differ here, while the face normals below are compared as
    // values.
    for (int i = 0; i < a.nPoints; ++i)
        ASSERT_EQ(std::memcmp(&a.points[i], &b.points[i], sizeof(POINT_PLY)), 0) << what << ": point " << i;
    for (int f = 0; f < a.nFaces; ++f) {
        ASSERT_EQ(a.Corners(f), b.Corners(f)) << what << ": face " << f;
        ASSERT_EQ(a.faces[f].nx, b.faces[f].nx) << what << ": face " << f;
        ASSERT_EQ(a.faces[f].ny, b.faces[f].ny) << what << ": face " << f;
        ASSERT_EQ(a.faces[f].nz, b.faces[f].nz) << what << ": face " << f;
    }
}

std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    // Null outside a running test, so call this only from within one.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps runs of the same test in two build trees apart.
    std::string file = std::string("torvane_") + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                       info->name() + "_" + name;
    // Names of parameterised tests contain slashes, which would be taken for directories.
    for (char& c : file)
        if (c == '/') c = '_';
    const std::string path = testing::TempDir() + file;
    Written().push_back(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void ReadPath(const std::string& path)
{
    int nPoints = 0, nFaces = 0;
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    ReadMesh(path.c_str(), &nPoints, &points, &nFaces, &faces);
    PLY_FreeArrays(nFaces, points, faces);
}

BlockSize::BlockSize(size_t bytes) { PLY_SetBlockSize(bytes); }
// Sets 1 MiB rather than the size found before, so when two of these are nested, the end of the
// inner one also undoes the outer.
BlockSize::~BlockSize() { PLY_SetBlockSize(size_t(1) << 20); }

} // namespace formatstest
