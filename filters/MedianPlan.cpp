/*
 * Keeps what median passes on one mesh can reuse and decides the path of the next one. On a mesh
 * without lists, Choose starts a build and holds it in pending; TakeBuild hands it to the pass,
 * KeepLists stores the result, and later calls to Choose find those lists. The planes block
 * doubles as scratch for the levels and the faces in slot order, so these steps overwrite whatever
 * it held.
 */
#include "filters/MedianPlan.h"

#include <cstdlib>
#include <utility>

#include "support/CheckedAlloc.h"
#include "support/InParallel.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

// Levels pay only from two parts of this many faces: below, one thread in
// index order was measured faster.
const std::size_t kFacesPerPartForLevels = 1 << 16;

} // namespace

const char* MedianPathName(MedianPath path)
{
    switch (path) {
    case MedianPath::Plain: return "plain";
    case MedianPath::Gather: return "gather";
    case MedianPath::BuildInRecords: return "build in records";
    case MedianPath::BuildBySlot: return "build by slot";
    case MedianPath::BuildInSlotOrder: return "build in slot order";
    case MedianPath::BuildByLevel: return "build by level";
    case MedianPath::Kept: return "kept";
    case MedianPath::BySlot: return "by slot";
    case MedianPath::ByLevel: return "by level";
    }
    return "?";
}

MedianPlan::~MedianPlan()
{
    // A build in slot order was given pointers to the order's slots and into planes, so it goes
    // before both.
    pending.reset();
    DropLists();
    FreeMedianLevels(&levels);
    std::free(planes);
}

MedianPlan& MedianPlan::Of(CMeshAdjacent* mesh)
{
    // The cast gives null both without kept state and with state of another type; either way a new
    // plan is made, which the mesh then owns.
    MedianPlan* plan = dynamic_cast<MedianPlan*>(mesh->KeptState());
    if (!plan) {
        plan = new MedianPlan;
        mesh->KeepState(std::unique_ptr<AdjacencyState>(plan));
    }
    return *plan;
}

MedianPath MedianPlan::Choose(const CMeshAdjacent& mesh)
{
    const AdjacencyLists& adjacency = mesh.Lists();
    // A budget exceeded once is remembered, so that later calls do not build the order and start
    // the lists again only to give up.
    if (overBudget) return MedianPath::Gather;
    if (!lists.Present()) {
        // A build that no pass took goes before the order whose slots it was given, and
        // BuildMedianOrder needs an empty order to fill.
        pending.reset();
        FreeMedianOrder(&order);
        BuildMedianOrder(adjacency, mesh.pFaces, mesh.pPoints, &order);
        pending.reset(order.Present() ? BuildInSlotOrder(mesh, true)
                                      : new CandidateListsBuild(mesh.pFaces, adjacency, true));
        if (!pending->WithinBudget()) {
            pending.reset();
            FreeMedianOrder(&order);
            overBudget = true;
            return MedianPath::Gather;
        }
        if (!order.Present()) return MedianPath::BuildInRecords;
        // Levels only pay where there are threads to take them. The faces
        // in slot order lead the planes' block: the levels are built past
        // them.
        const uint32_t nf = adjacency.nFaces;
        if (ParallelParts(nf, kFacesPerPartForLevels) > 1 && !levelsTried) {
            BuildMedianLevels(mesh.pFaces, nf, adjacency.nPoints, kMedianFacesPerLevel, &levels, PlanesAsScratch(nf) + nf,
                              PlanesWords(nf) - nf, PlanesAsScratch(nf));
            levelsTried = true;
            levelsBySlot = true;
        }
        // Levels can remain from an earlier call, so the number of parts is asked again.
        return levels.Present() && ParallelParts(nf, kFacesPerPartForLevels) > 1 ? MedianPath::BuildByLevel
                                                                                 : MedianPath::BuildInSlotOrder;
    }
    if (!order.Present()) return MedianPath::Kept;
    // Levels only pay where there are threads to take them. Lists indexed
    // by face are read in index order, and so are the levels' faces then;
    // lists indexed by slot in slot order, as the levels' faces are then.
    if (ParallelParts(adjacency.nFaces, kFacesPerPartForLevels) > 1) {
        if (levelsBySlot && !lists.bySlot) {
            MedianLevelsInIndexOrder(&levels, adjacency.nFaces, PlanesAsScratch(adjacency.nFaces));
            levelsBySlot = false;
        }
        // levelsTried also covers a build that left no levels, which is not repeated. With 2^20
        // faces and at least 2^13 per level on average, more than 128 levels leave none.
        if (!levelsTried) {
            BuildMedianLevels(mesh.pFaces, adjacency.nFaces, adjacency.nPoints, kMedianFacesPerLevel, &levels,
                              PlanesAsScratch(adjacency.nFaces), PlanesWords(adjacency.nFaces));
            levelsTried = true;
        }
        if (levels.Present()) return MedianPath::ByLevel;
    }
    return MedianPath::BySlot;
}

std::unique_ptr<CandidateListsBuild> MedianPlan::TakeBuild(const CMeshAdjacent& mesh, bool bySlot, bool inSlotOrder)
{
    inSlotOrder = inSlotOrder && bySlot;
    // The pending build serves only if it matches in both respects. Otherwise lists and order are
    // dropped and a build without a budget starts, so a requested path is not turned down for its
    // cost.
    if (pending && order.Present() == bySlot && pending->InSlotOrder() == inSlotOrder) return std::move(pending);
    pending.reset();
    DropLists();
    if (bySlot) TakeOrder(mesh);
    if (inSlotOrder) return std::unique_ptr<CandidateListsBuild>(BuildInSlotOrder(mesh, false));
    return std::unique_ptr<CandidateListsBuild>(new CandidateListsBuild(mesh.pFaces, mesh.Lists(), false));
}

CandidateListsBuild* MedianPlan::BuildInSlotOrder(const CMeshAdjacent& mesh, bool budgeted)
{
    // The faces in slot order take the first nFaces words of planes, which is why Choose puts the
    // levels' scratch after them.
    uint32_t* faceAtSlot = PlanesAsScratch(order.nFaces);
    FacesInSlotOrder(order, faceAtSlot);
    return new CandidateListsBuild(mesh.pFaces, mesh.Lists(), budgeted, order.slot, faceAtSlot);
}

const CandidateLists& MedianPlan::KeptLists(const CMeshAdjacent& mesh, bool bySlot)
{
    if (lists.Present() && order.Present() == bySlot) return lists;
    pending.reset();
    DropLists();
    if (bySlot) TakeOrder(mesh);
    // After DropLists the slot pointer is null unless TakeOrder ran, which tells the builder which
    // kind of lists is wanted.
    BuildCandidateLists(mesh.pFaces, mesh.Lists(), &lists, order.slot);
    return lists;
}

const MedianLevels& MedianPlan::Levels(const CMeshAdjacent& mesh, const uint32_t* faceAtSlot)
{
    if (!levels.Present()) {
        const uint32_t nf = mesh.Lists().nFaces;
        const uint32_t skip = faceAtSlot ? nf : 0;
        // A minimum of 1 accepts even one level per face, so a mesh with faces gets levels however
        // they chain: 1000 faces in 1000 levels pass here, while Choose's minimum would allow them
        // a single level. faceAtSlot, where given, is taken to fill the first nf words of planes,
        // so the scratch starts behind it.
        BuildMedianLevels(mesh.pFaces, nf, mesh.Lists().nPoints, 1, &levels, PlanesAsScratch(nf) + skip,
                          PlanesWords(nf) - skip, faceAtSlot);
        levelsTried = true;
        levelsBySlot = faceAtSlot != nullptr;
    }
    return levels;
}

// Takes over built's blocks and empties it, leaving one owner. built must not be the plan's own
// lists, which are freed first.
void MedianPlan::KeepLists(CandidateLists* built)
{
    FreeCandidateLists(&lists);
    lists = *built;
    *built = CandidateLists();
}

float* MedianPlan::Planes(uint32_t nFaces)
{
    // Allocated once and not resized, so every call must give the same face count.
    if (!planes) planes = static_cast<float*>(MeshMalloc(PlanesWords(nFaces), sizeof(float), kContext));
    return planes;
}

uint32_t* MedianPlan::PlanesAsScratch(uint32_t nFaces)
{
    // Words of four bytes either way, in a block of malloc's.
    static_assert(sizeof(float) == sizeof(uint32_t), "a plane's word holds an index");
    return reinterpret_cast<uint32_t*>(Planes(nFaces));
}

void MedianPlan::DropLists()
{
    // The two go together because lists by slot mean nothing without their order. The levels stay,
    // as they depend only on the faces' corners.
    FreeCandidateLists(&lists);
    FreeMedianOrder(&order);
}

// Leaves an order present on any mesh, so the paths by slot can run everywhere. The order must be
// empty on entry; both callers run DropLists first.
void MedianPlan::TakeOrder(const CMeshAdjacent& mesh)
{
    BuildMedianOrder(mesh.Lists(), mesh.pFaces, mesh.pPoints, &order);
    if (order.Present()) return;
    // The faces' own numbering as the slots: the same lists, by slot.
    const uint32_t nf = mesh.Lists().nFaces;
    order.nFaces = nf;
    // At least one word is asked for because malloc may return null for zero bytes, and a null
    // slot would read as no order.
    order.slot = static_cast<uint32_t*>(MeshMalloc(nf ? nf : 1, sizeof(uint32_t), kContext));
    for (uint32_t f = 0; f < nf; ++f) order.slot[f] = f;
}
