#ifndef TORVANE_LIB_MESHIMPL_H
#define TORVANE_LIB_MESHIMPL_H

#include <functional>
#include <memory>
#include <string>

#include "measure/GroundTruth.h"
#include "mesh/InputFrame.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/NoiseRandom.h"
#include "torvane/torvane.h"

// What a torvane::Mesh holds behind its public header.
struct torvane::Mesh::Impl {
    CMeshAdjacent working;  // what the operations change
    CMesh original;         // the working copy as loaded, for the metrics
    InputFrame frame;       // where the load's normalisation put the input
    CNoiseRandom random;    // --noise's generator, this mesh's own

    // The ground truth as read, and the index measured against it.
    std::string groundTruthPath;
    float featureAngleDeg = 30.0f;
    std::unique_ptr<CMesh> groundTruthMesh;
    std::unique_ptr<GroundTruth> groundTruth;

    Impl() = default;
    Impl(const Impl& other);
    // GT's index over groundTruthMesh; throws when it cannot be measured against.
    void IndexGroundTruth();
};

namespace torvane {
namespace lib {

// Runs load (a reader and the adjacency builder, which print their report
// through standard output) with the report shown only when report is set.
// Loads of every thread take turns: hiding the report points the process's
// standard output elsewhere meanwhile.
void LoadQuietly(bool report, const std::function<void()>& load);

// The mesh in arrays as Load leaves a file's: the reader's last stage
// (normals, coherence, orientation), the adjacency, the unit sphere, normals.
void BuildFromArrays(Mesh::Impl* impl, int nPoints, const float* xyz, int nFaces, const int* sizes,
                     const uint32_t* corners);

} // namespace lib
} // namespace torvane

#endif
