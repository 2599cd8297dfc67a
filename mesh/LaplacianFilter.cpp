// Uniform Laplacian smoothing: every vertex moves a fraction of the way
// towards the average of its neighbouring vertices.

#include <cstdlib>

#include "mesh/CheckedAlloc.h"
#include "mesh/MeshAdjacent.h"

void CMeshAdjacent::LaplacianFilter(float lambda)
{
    if (!HasAdjacency()) return;
    const uint32_t np = adjacency.nPoints;
    POINT_PLY* const pts = pPoints;

    // Every vertex reads its neighbours' start-of-pass positions, so the new
    // ones wait in a separate buffer.
    float* moved = static_cast<float*>(MeshMalloc(std::size_t(np) * 3, sizeof(float), "(CMeshAdjacent)"));
    for (uint32_t v = 0; v < np; ++v) {
        const POINT_PLY& pt = pts[v];
        const Vector p(pt.x, pt.y, pt.z);
        const IndexSpan around = adjacency.VertexVertices(v);
        Vector out = p;
        if (!around.empty()) {
            Vector s;
            for (uint32_t w : around) {
                const POINT_PLY& q = pts[w];
                s = s + (Vector(q.x, q.y, q.z) - p);
            }
            s = s / static_cast<float>(around.size());
            out = s * lambda + p;
        }
        moved[3 * v] = out.x;
        moved[3 * v + 1] = out.y;
        moved[3 * v + 2] = out.z;
    }
    for (uint32_t v = 0; v < np; ++v) {
        pts[v].x = moved[3 * v];
        pts[v].y = moved[3 * v + 1];
        pts[v].z = moved[3 * v + 2];
    }
    std::free(moved);

    ComputeNormals();
}
