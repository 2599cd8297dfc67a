#ifndef TORVANE_MESH_MESHADJACENT_H
#define TORVANE_MESH_MESHADJACENT_H

#include "mesh/Mesh.h"

// A CMesh that also knows each vertex's faces and neighbouring vertices and
// each face's edge neighbours, built once at load and copied with the mesh.
class CMeshAdjacent : public CMesh {
public:
    explicit CMeshAdjacent(const char* path = nullptr);
    CMeshAdjacent(const CMeshAdjacent& other);
    ~CMeshAdjacent() override;

    uint8_t Load(const char* path) override;
    void Release() override;
    CMeshAdjacent& operator=(const CMeshAdjacent& other);

    bool HasAdjacency() const;

    // One pass of the mesh median filter of face normals; weighted counts the
    // edge neighbours twice. Does nothing without adjacency.
    void MedianFilter(bool weighted);
    // One pass of uniform Laplacian smoothing with step fraction lambda.
    void LaplacianFilter(float lambda);
};

#endif
