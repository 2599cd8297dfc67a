#ifndef TORVANE_MESH_ADJACENCY_H
#define TORVANE_MESH_ADJACENCY_H

#include <cstdint>

#include "ply/readPLY.h"

// A read-only run of indices inside adjacency storage.
struct IndexSpan {
    const uint32_t* first;
    uint32_t count;

    const uint32_t* begin() const { return first; }
    const uint32_t* end() const { return first + count; }
    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t operator[](uint32_t i) const { return first[i]; }
};

// The three adjacency lists of a mesh, each kind stored contiguously: list r
// of a kind is entries[offsets[r]] up to entries[offsets[r + 1]].
//   faceFace     per face: the other faces that share exactly two (slot, slot)
//                index pairs with it, ascending.
//   vertexFace   per vertex: each face that names it, once per naming slot,
//                ascending.
//   vertexVertex per vertex: the other vertices of its faces, each once, in
//                order of first occurrence (faces ascending, slots in order).
// pointOrder is the order in which per-point walks over the faces' records
// visit the points (mesh/PointOrder.h), null where index order serves.
// All the blocks are malloc'd and never change once built, so copies share
// them: `users` counts the AdjacencyLists that hold them, and the last one
// freed gives them back. All null means no adjacency.
struct AdjacencyLists {
    uint32_t nFaces = 0;
    uint32_t nPoints = 0;
    uint32_t* faceFaceOffset = nullptr;
    uint32_t* faceFace = nullptr;
    uint32_t* vertexFaceOffset = nullptr;
    uint32_t* vertexFace = nullptr;
    uint32_t* vertexVertexOffset = nullptr;
    uint32_t* vertexVertex = nullptr;
    uint32_t* pointOrder = nullptr;
    uint32_t* users = nullptr;

    bool Present() const { return faceFaceOffset != nullptr; }

    IndexSpan FaceFaces(uint32_t f) const
    {
        return {faceFace + faceFaceOffset[f], faceFaceOffset[f + 1] - faceFaceOffset[f]};
    }
    IndexSpan VertexFaces(uint32_t v) const
    {
        return {vertexFace + vertexFaceOffset[v], vertexFaceOffset[v + 1] - vertexFaceOffset[v]};
    }
    IndexSpan VertexVertices(uint32_t v) const
    {
        return {vertexVertex + vertexVertexOffset[v],
                vertexVertexOffset[v + 1] - vertexVertexOffset[v]};
    }
};

// Builds the lists of the given faces (the reader's invariants must hold: at
// least three corners, every index below nPoints). out must hold no lists.
// The time is near-linear in the faces and the lists' total size whatever the
// valence (a corner shared by many faces costs a logarithm per face, not its
// whole list); faces naming one vertex twice are walked against every face of
// their corners. Each kind of list is sized from the counts before it is
// taken; lists that could not be held (more than 2^32 - 1 entries of a kind,
// or more than the mesh's memory budget of support/MemoryBudget.h for the
// three kinds together, as for a book of 10^4 triangles on one edge) throw
// torvane::Error("(CMeshAdjacent)", "<which lists, how many entries>") before
// they are allocated, as does memory that cannot be had.
//
// How the lists are gathered depends on the numbering and the threads: where
// a face's corners lie close in index, or the work goes in several parts,
// the walks go straight through the lists (prefetching what the corners name
// ahead where the numbering scatters them); where one thread meets a
// scattered numbering (a renumbered or shuffled file) they go through
// groupings that stay within the caches. `how` forces one of the two ways
// (kNearby the walks, kScattered the groupings); the lists are the same
// either way. Most of the work goes in parts of consecutive faces or
// vertices on threads (support/InParallel.h), with the same lists whatever
// the parts.
enum class AdjacencyWalk { kByNumbering, kNearby, kScattered };
void BuildAdjacency(const FACE_PLY* faces, int nFaces, int nPoints, AdjacencyLists* out,
                    AdjacencyWalk how = AdjacencyWalk::kByNumbering);

// Replaces to's lists (let go first) with from's, which must be present: the
// same entries, in blocks that the two share.
void CopyAdjacency(const AdjacencyLists& from, AdjacencyLists* to);

// Lets go of the lists, freeing every block when no other copy holds them,
// and leaves no lists. Safe to repeat.
void FreeAdjacency(AdjacencyLists* lists);

#endif
