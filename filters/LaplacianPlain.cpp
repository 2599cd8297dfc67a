/*
 * Smooths by copying all positions first and then writing each vertex from that copy, so the
 * visiting order cannot affect the result.
 */
#include "filters/LaplacianPlain.h"

#include <vector>

void LaplacianStepPlain(CMeshAdjacent* mesh, float lambda)
{
    if (!mesh->HasAdjacency()) return;
    std::vector<Vector> start(static_cast<std::size_t>(mesh->nPoints));
    for (int v = 0; v < mesh->nPoints; ++v) start[v] = Vector(mesh->pPoints[v].x, mesh->pPoints[v].y, mesh->pPoints[v].z);
    for (int v = 0; v < mesh->nPoints; ++v) {
        const IndexSpan around = mesh->VertexAdj(v).lVertices;
        if (around.empty()) continue;
        const Vector& p = start[v];
        Vector S;
        // Neighbours at x = 2 and 4 around p at 1 sum to 4, average 2; lambda 0.5 moves x to 2.
        for (uint32_t q : around) S = S + (start[q] - p);
        S = S / static_cast<float>(around.size());
        const Vector moved = S * lambda + p;
        mesh->pPoints[v].x = moved.x;
        mesh->pPoints[v].y = moved.y;
        mesh->pPoints[v].z = moved.z;
    }
}

void LaplacianFilterPlain(CMeshAdjacent* mesh, float lambda)
{
    if (!mesh->HasAdjacency()) return;
    LaplacianStepPlain(mesh, lambda);
    mesh->ComputeNormals();
}
