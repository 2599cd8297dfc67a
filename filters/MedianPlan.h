#ifndef TORVANE_FILTERS_MEDIANPLAN_H
#define TORVANE_FILTERS_MEDIANPLAN_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "filters/MedianCandidates.h"
#include "filters/MedianLevels.h"
#include "filters/MedianOrder.h"
#include "mesh/MeshAdjacent.h"

// The ways the median filter's normal stage can run (filters/MedianFilter.h),
// each a function of its own, all giving the same bits. The vertex stage
// follows the normal stage's data: in the face records, or in the normal
// plane by slot.
enum class MedianPath {
    Plain,             // MedianFilterPlain, the filter as it reads
    Gather,            // candidates gathered again face by face, in the face records
    BuildInRecords,    // first pass: lists written on workers meanwhile; face records
    BuildBySlot,       // first pass: the same, normals in the plane by slot
    BuildInSlotOrder,  // first pass: lists gathered in slot order first, then filtered by slot
    BuildByLevel,      // first pass: the same, then filtered level by level, in slot order
    Kept,              // kept lists, in the face records
    BySlot,            // kept lists, in the plane by slot, on one thread
    ByLevel,           // kept lists, in the plane by slot, level by level on threads
};

// Every path, for tests that run each one.
const MedianPath kMedianPaths[] = {MedianPath::Plain,       MedianPath::Gather,           MedianPath::BuildInRecords,
                                   MedianPath::BuildBySlot, MedianPath::BuildInSlotOrder, MedianPath::BuildByLevel,
                                   MedianPath::Kept,        MedianPath::BySlot,           MedianPath::ByLevel};

const char* MedianPathName(MedianPath path);

// What the median keeps with a mesh's adjacency from pass to pass (the mesh
// holds it as its AdjacencyState, and drops it with the lists): the
// candidate lists, the working order their slots follow, the levels, the
// working planes, whether the lists pass their budget. Choose is the one
// place where the path is decided; a caller may name a path instead, and
// the plan then builds (or rebuilds) whatever that path needs, so that
// every path can run on every mesh.
class MedianPlan : public AdjacencyState {
public:
    MedianPlan() = default;
    ~MedianPlan() override;

    // The plan kept with mesh; a fresh one is attached where the mesh keeps
    // none (or another layer's state).
    static MedianPlan& Of(CMeshAdjacent* mesh);

    // The path of the next pass on mesh (which has adjacency) and the caches
    // that deciding takes:
    //   - lists over budget (filters/MedianCandidates.h): Gather, for good;
    //   - no lists yet: where the working order pays (filters/MedianOrder.h),
    //     BuildByLevel where the faces fall into large enough levels
    //     (filters/MedianLevels.h; built then, each in slot order) and there
    //     are threads to take them, else BuildInSlotOrder; without the order
    //     BuildInRecords;
    //   - kept lists without an order: Kept;
    //   - kept lists with an order: ByLevel where the faces fall into large
    //     enough levels and there are threads to take them
    //     (filters/MedianLevels.h), else BySlot.
    MedianPath Choose(const CMeshAdjacent& mesh);

    // The path that the last pass took.
    MedianPath LastPath() const { return last; }

    // Paths' needs. A build Choose prepared (budgeted), or a fresh one
    // (unbudgeted) after the lists are dropped; bySlot gives the order
    // first (the faces' own numbering as slots where the order would keep
    // it), inSlotOrder (with bySlot) a build in slot order, whose faces in
    // slot order sit in the planes' block until the build is finished.
    // Start and Finish are the caller's.
    std::unique_ptr<CandidateListsBuild> TakeBuild(const CMeshAdjacent& mesh, bool bySlot, bool inSlotOrder = false);
    // The kept lists, with slots or without, rebuilt (unbudgeted) where the
    // kept ones are absent or of the other kind. Lists with slots may be
    // indexed by face or by slot (CandidateLists::ListOf).
    const CandidateLists& KeptLists(const CMeshAdjacent& mesh, bool bySlot);
    // The levels, built where Choose found none (of any size then); with
    // faceAtSlot (in the planes' block, as TakeBuild leaves it), in slot
    // order.
    const MedianLevels& Levels(const CMeshAdjacent& mesh, const uint32_t* faceAtSlot = nullptr);
    // The faces in slot order that a build in slot order left in the planes'
    // block, until the planes are written.
    const uint32_t* FacesBySlot(uint32_t nFaces) { return PlanesAsScratch(nFaces); }
    // Floats for the vertex stage, kMedianFaceFloats a face in two planes of
    // four (normals, then centroids and areas), kept from pass to pass: a
    // block this size would otherwise take its page faults again every pass.
    // What a pass writes there lasts until it ends: between passes the plan
    // builds its levels in the block.
    float* Planes(uint32_t nFaces);
    // The kept lists, their order once the lists hold slots (null
    // otherwise), and the path that ran.
    const CandidateLists& Lists() const { return lists; }
    const MedianOrder& Order() const { return order; }
    void Ran(MedianPath path) { last = path; }
    // Takes over the lists a build of TakeBuild's finished into *built.
    void KeepLists(CandidateLists* built);

    static constexpr std::size_t kMedianFaceFloats = 8;

private:
    CandidateLists lists;
    MedianOrder order;  // the slots of the lists, or of the pending build
    bool overBudget = false;
    MedianLevels levels;
    bool levelsTried = false;
    bool levelsBySlot = false;  // each level's faces in slot order
    float* planes = nullptr;
    std::unique_ptr<CandidateListsBuild> pending;
    MedianPath last = MedianPath::Plain;

    void DropLists();
    void TakeOrder(const CMeshAdjacent& mesh);
    // A build of the lists in slot order (the order present), its faces in
    // slot order in the planes' block.
    CandidateListsBuild* BuildInSlotOrder(const CMeshAdjacent& mesh, bool budgeted);
    // The planes' block as scratch words, and their number.
    uint32_t* PlanesAsScratch(uint32_t nFaces);
    static std::size_t PlanesWords(uint32_t nFaces) { return (std::size_t(nFaces) + 1) * kMedianFaceFloats; }
};

#endif
