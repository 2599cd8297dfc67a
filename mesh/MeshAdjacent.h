#ifndef TORVANE_MESH_MESHADJACENT_H
#define TORVANE_MESH_MESHADJACENT_H

#include <cstddef>
#include <cstdint>

#include <memory>

#include "geometry/Vector.h"
#include "mesh/Adjacency.h"
#include "mesh/AdjacencyState.h"
#include "mesh/Mesh.h"

// A CMesh that also knows each vertex's faces and neighbouring vertices and
// each face's edge neighbours, built once at load and copied with the mesh
// (a copy shares the lists' blocks with its source: they never change once
// built, and each outlives the other's release). The lists describe the
// connectivity they were built from: the filters move points and rewrite
// normals but never change counts or index lists, and whoever changes those
// by hand must call BuildAdjacency again. The filters live a layer above
// (filters/MedianFilter.h, filters/LaplacianFilter.h); what they keep from
// pass to pass is held here as an AdjacencyState, which goes with the lists
// (copies and assignment start without it).
class CMeshAdjacent : public CMesh {
public:
    // Views of one face's or one vertex's lists, valid until the adjacency is
    // released, rebuilt or replaced.
    struct s_PolygonAdj {
        IndexSpan lPolygons;  // faces with exactly two equal corner pairs, ascending
    };
    struct s_VertexAdj {
        IndexSpan lPolygons;  // faces naming the vertex, once per slot, ascending
        IndexSpan lVertices;  // other vertices of those faces, first occurrence
    };

    // One candidate of the median: an angle and the candidate face's normal.
    struct s_THETA {
        float fTheta;
        Vector vNormal;
        s_THETA() : fTheta(0.0f), vNormal() {}
    };

    explicit CMeshAdjacent(const char* path = nullptr);
    CMeshAdjacent(const CMeshAdjacent& other);
    ~CMeshAdjacent() override;

    // Releases everything, loads the file through CMesh::Load, builds the
    // lists and writes "Adjacences computing..." and the three trace listings
    // of the first ten faces and vertices to std::cout. Returns ReadPly's mask.
    uint8_t Load(const char* path) override;
    // CMesh::Release, then the adjacency. Safe to repeat.
    void Release() override;
    // Deep copy of the base as CMesh's assignment, then of the adjacency when
    // the source has one. When the base was replaced by a source without
    // adjacency, the target's old lists are dropped, since they would no
    // longer describe its faces. A source without arrays changes nothing.
    CMeshAdjacent& operator=(const CMeshAdjacent& other);

    bool HasAdjacency() const;

    // CMesh::ComputeNormals, with the same results; through the vertex lists
    // when they were built from the current arrays and serve better (see
    // mesh/NormalsFromLists.cpp).
    void ComputeNormals() override;

    // (Re)builds the lists from the current arrays, silently; for meshes
    // whose arrays were handed over directly. Without both arrays it only
    // drops the old lists.
    void BuildAdjacency();

    // The lists of face f (0 <= f < nFaces) and of vertex v (0 <= v < nPoints);
    // need HasAdjacency().
    s_PolygonAdj PolygonAdj(int f) const;
    s_VertexAdj VertexAdj(int v) const;

    // The whole adjacency, for the filters' walks; needs HasAdjacency() to
    // hold anything.
    const AdjacencyLists& Lists() const { return adjacency; }

    // The state kept with the lists (null when none), and its replacement;
    // dropped as AdjacencyState says.
    AdjacencyState* KeptState() const { return keptState.get(); }
    void KeepState(std::unique_ptr<AdjacencyState> state);

    // qsort comparator of two s_THETA by fTheta: -1, 0 or 1. NaN angles order
    // after every number and equal to each other, so the order is strict weak.
    static int compare(const void* a, const void* b);

private:
    AdjacencyLists adjacency;
    std::unique_ptr<AdjacencyState> keptState;

    void WriteTrace() const;
};

#endif
