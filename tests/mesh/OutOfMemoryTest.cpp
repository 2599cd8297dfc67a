#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstdlib>

#include "mesh/MeshAdjacent.h"
#include "tests/mesh/MeshFixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_SANITIZED 1
#endif
#endif


#ifndef TORVANE_SANITIZED
// The sanitizers' allocator reserves more address space than the cap and
// reports a failed allocation itself, so these run in the plain build only.

namespace {

// Caps the address space of the death-test child, so that the allocation
// fails whatever the machine's overcommit policy.
void CapMemory()
{
    const rlim_t cap = rlim_t(4) << 30;
    struct rlimit limit = {cap, cap};
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace

TEST(MeshOutOfMemory, ACopyThatCannotGetItsMemoryEndsWithStatusOne)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            CapMemory();
            CMesh source;
            source.pPoints = static_cast<POINT_PLY*>(std::calloc(1, sizeof(POINT_PLY)));
            source.pFaces = static_cast<FACE_PLY*>(std::calloc(1, sizeof(FACE_PLY)));
            source.nPoints = INT_MAX;  // 100 GiB of points to copy
            CMesh copy(source);
        },
        testing::ExitedWithCode(1), "Error: \\(CMesh\\) : out of memory");
}

TEST(MeshOutOfMemory, AdjacencyThatCannotGetItsMemoryEndsWithStatusOne)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            CapMemory();
            CMeshAdjacent m;
            fixtures::Adopt(m, std::vector<Vector>(3), fixtures::Faces{{0, 1, 2}});
            m.nPoints = INT_MAX;  // lists for two billion vertices
            m.BuildAdjacency();
        },
        testing::ExitedWithCode(1), "Error: \\(CMeshAdjacent\\) : out of memory");
}

#endif
