/*
 * Plants up to three faults in a random mesh of 100000 faces and expects CheckMeshView to report
 * the lowest-numbered one, in one part and in several.
 */
#include "measure/MeshView.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/InParallel.h"
#include "tests/measure/MeasureFixtures.h"

namespace {

using fixtures::OwnedMesh;

// The first faulty face is the one named, wherever the parts split the faces.
TEST(MeshView, CheckNamesTheFirstFaultOnThreads)
{
    OwnedMesh m = fixtures::Scattered(1000, 100000, 5);
    std::vector<FACE_PLY> faces;
    auto check = [&](std::size_t parts) {
        MeshView v = m.View();
        // The null corner list goes into a copy, as View() refills the mesh's own faces on each
        // call.
        faces.assign(v.faces, v.faces + v.nFaces);
        faces[90001].pVertex = nullptr;
        v.faces = faces.data();
        const std::size_t was = MaxParallelParts();
        MaxParallelParts() = parts;
        std::string error;
        const bool ok = CheckMeshView(v, "result: ", &error);
        MaxParallelParts() = was;
        return ok ? std::string("no fault") : error;
    };
    for (std::size_t parts : {std::size_t(1), MaxParallelParts()}) {
        m.lists[70000][0] = 1000;
        m.lists[95000][0] = 1200;
        EXPECT_EQ(check(parts), "result: face 70000 names point 1000 of 1000") << parts << " parts";
        // 999 is the last valid number, so face 70000 passes and 90001 comes before 95000, which
        // still names 1200.
        m.lists[70000][0] = 999;
        EXPECT_EQ(check(parts), "result: face 90001 has no corner list") << parts << " parts";
    }
}

} // namespace
