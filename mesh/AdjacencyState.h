#ifndef TORVANE_MESH_ADJACENCYSTATE_H
#define TORVANE_MESH_ADJACENCYSTATE_H

// State that a layer above the mesh keeps with one mesh's adjacency from
// pass to pass, such as a filter's caches built from the lists and the face
// indices (filters/MedianPlan.h). The mesh owns it without knowing what it
// is, and drops it whenever the lists it was built from may no longer
// describe the faces: on Release, Load and BuildAdjacency, and when another
// mesh's content is assigned; a copy starts without it.
class AdjacencyState {
public:
    AdjacencyState() = default;
    AdjacencyState(const AdjacencyState&) = delete;
    AdjacencyState& operator=(const AdjacencyState&) = delete;
    virtual ~AdjacencyState() = default;
};

#endif
