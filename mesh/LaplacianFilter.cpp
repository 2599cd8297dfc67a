// Uniform Laplacian smoothing: every vertex moves a fraction of the way
// towards the average of its neighbouring vertices.

#include <cstdlib>

#include "mesh/CheckedAlloc.h"
#include "mesh/FourLanes.h"
#include "mesh/MeshAdjacent.h"

void CMeshAdjacent::LaplacianFilter(float lambda)
{
    if (!HasAdjacency()) return;
    const uint32_t np = adjacency.nPoints;
    POINT_PLY* const pts = pPoints;

    // Every vertex reads its neighbours' start-of-pass positions, so the new
    // ones wait in a separate buffer, four floats a point.
    float* moved = static_cast<float*>(MeshMalloc(std::size_t(np) * 4, sizeof(float), "(CMeshAdjacent)"));
    uint32_t v = 0;
#if defined(TORVANE_FOUR_LANES)
    // x, y and z in three lanes, in the same float steps as Vector's; the
    // fourth lane carries the normal's x along and is never stored.
    const __m128 l = _mm_set1_ps(lambda);
    for (; v < np; ++v) {
        const __m128 p = _mm_loadu_ps(&pts[v].x);
        const IndexSpan around = adjacency.VertexVertices(v);
        __m128 out = p;
        if (!around.empty()) {
            __m128 s = _mm_setzero_ps();
            for (uint32_t w : around) s = _mm_add_ps(s, _mm_sub_ps(_mm_loadu_ps(&pts[w].x), p));
            s = _mm_div_ps(s, _mm_set1_ps(static_cast<float>(around.size())));
            out = _mm_add_ps(_mm_mul_ps(s, l), p);
        }
        _mm_storeu_ps(moved + 4 * std::size_t(v), out);
    }
#endif
    for (; v < np; ++v) {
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
        moved[4 * std::size_t(v)] = out.x;
        moved[4 * std::size_t(v) + 1] = out.y;
        moved[4 * std::size_t(v) + 2] = out.z;
    }
    for (uint32_t k = 0; k < np; ++k) {
        pts[k].x = moved[4 * std::size_t(k)];
        pts[k].y = moved[4 * std::size_t(k) + 1];
        pts[k].z = moved[4 * std::size_t(k) + 2];
    }
    std::free(moved);

    ComputeNormals();
}
