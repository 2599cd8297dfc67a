#ifndef TORVANE_MESH_MESHADJACENT_H
#define TORVANE_MESH_MESHADJACENT_H

#include <cstddef>
#include <cstdint>

#include "geometry/Vector.h"
#include "mesh/Adjacency.h"
#include "mesh/MedianCandidates.h"
#include "mesh/MedianLevels.h"
#include "mesh/MedianOrder.h"
#include "mesh/Mesh.h"

// A CMesh that also knows each vertex's faces and neighbouring vertices and
// each face's edge neighbours, built once at load and copied with the mesh
// (a copy shares the lists' blocks with its source: they never change once
// built, and each outlives the other's release). The lists describe the connectivity they were built from: the filters move
// points and rewrite normals but never change counts or index lists, and
// whoever changes those by hand must call BuildAdjacency again. The first
// median pass also keeps each face's candidate list when it fits its budget
// (mesh/MedianCandidates.h); it belongs to the lists and goes with them
// (copies and assignment start without it), as does a scratch block of its
// vertex stage.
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

    // One pass of the mesh median filter of face normals; weighted counts the
    // edge neighbours twice. Does nothing without adjacency.
    void MedianFilter(bool weighted);
    // The first stage of MedianFilter alone: every face with edge neighbours
    // takes the normal at position N / 2 of its N candidates ordered by angle
    // to its own normal, stored at once; positions stay as they are.
    void MedianFilterNormals(bool weighted);
    // One pass of uniform Laplacian smoothing with step fraction lambda.
    // Does nothing without adjacency.
    void LaplacianFilter(float lambda);

    // qsort comparator of two s_THETA by fTheta: -1, 0 or 1. NaN angles order
    // after every number and equal to each other, so the order is strict weak.
    static int compare(const void* a, const void* b);

    // Per face in the median's working data: the normal being filtered (and a
    // zero), and centroid and area for the vertex stage, in two planes of four
    // floats a face. Where the kept candidates come with an order
    // (mesh/MedianOrder.h), both are stored by slot.
    static constexpr std::size_t kMedianFaceFloats = 8;

private:
    AdjacencyLists adjacency;
    CandidateLists candidates;  // built by the first median pass, within their budget
    MedianOrder medianOrder;    // where the kept candidates' slots point, built with them where it pays
    bool candidatesOverBudget = false;
    // Where the median's normal stage may take faces on threads, with the
    // order (mesh/MedianLevels.h); tried once, with the candidates.
    MedianLevels medianLevels;
    bool medianLevelsTried = false;
    // kMedianFaceFloats floats a face for the median's vertex stage, kept
    // from pass to pass like the candidates: a block this size would
    // otherwise come back as fresh pages every pass.
    float* medianScratch = nullptr;

    // The kept candidates, built on first use; null when over their budget.
    const CandidateLists* MedianCandidateLists();
    float* MedianScratch();
    // The normal stage on the kept lists and their order, in the normal plane.
    void FilterNormalsOfSlots(const CandidateLists& lists, float* plane, bool weighted);
    // Frees the candidates, their order and the scratch block.
    void DropMedianState();

    void WriteTrace() const;
};

#endif
