#ifndef TORVANE_FILTERS_KEPTNEIGHBOURFACES_H
#define TORVANE_FILTERS_KEPTNEIGHBOURFACES_H

#include <memory>

#include "filters/NeighbourFaces.h"
#include "mesh/MeshAdjacent.h"

// The faces' neighbourhoods (filters/NeighbourFaces.h) kept with a mesh's
// adjacency from pass to pass, for the mean and bilateral filters: they
// depend on the lists alone, never on the positions, so a pass after the
// first reads them where it would otherwise gather them again. The mesh
// holds them as its AdjacencyState and drops them with its lists
// (mesh/AdjacencyState.h). A mesh keeps one state only: where it keeps
// another filter's (the median's plan), that one stays, and these filters
// gather their lists every pass as before.
class KeptNeighbourFaces : public AdjacencyState {
public:
    // The kept state of mesh (which has adjacency), attached empty where the
    // mesh keeps none; null where it keeps another.
    static KeptNeighbourFaces* Of(CMeshAdjacent* mesh);

    // The lists of every face, all written (Finish called), or null before
    // a pass has kept any. Faces over the lists' budget read null from
    // Await, as in a fresh NeighbourFaces.
    NeighbourFaces* Lists() const { return lists_.get(); }
    // Takes over lists that a pass built for this mesh and finished.
    void Keep(std::unique_ptr<NeighbourFaces> lists) { lists_ = std::move(lists); }

private:
    std::unique_ptr<NeighbourFaces> lists_;
};

#endif
