// Uniform Laplacian smoothing, fast (filters/LaplacianFilter.h); the plain
// path to read first is filters/LaplacianPlain.cpp. Parts on threads, in
// four lanes where they are compiled in.

#include "filters/LaplacianFilter.h"

#include <cstdlib>

#include "support/CheckedAlloc.h"
#include "support/FourLanes.h"
#include "support/InParallel.h"

void LaplacianFilter(CMeshAdjacent* mesh, float lambda)
{
    if (!mesh->HasAdjacency()) return;
    const AdjacencyLists& adjacency = mesh->Lists();
    const uint32_t np = adjacency.nPoints;
    POINT_PLY* const pts = mesh->pPoints;

    // Every vertex reads its neighbours' start-of-pass positions. Those wait
    // in a packed copy, four floats a point: the neighbours' reads touch a
    // third of the cache lines that the records would, and the new positions go
    // straight into the records.
    float* const start = static_cast<float*>(MeshMalloc(std::size_t(np) * 4, sizeof(float), "(CMeshAdjacent)"));
#if defined(TORVANE_FOUR_LANES)
    // x, y and z in three lanes, in the same float steps as Vector's; the
    // fourth lane carries the normal's x along and is never stored.
    // On threads: the block's page faults are taken where it is written.
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) _mm_storeu_ps(start + 4 * v, _mm_loadu_ps(&pts[v].x));
    }, adjacency.nFaces);
    const __m128 l = _mm_set1_ps(lambda);
    auto move = [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            const IndexSpan around = adjacency.VertexVertices(static_cast<uint32_t>(v));
            if (around.empty()) continue;
            const __m128 p = _mm_loadu_ps(start + 4 * v);
            __m128 s = _mm_setzero_ps();
            for (uint32_t w : around) s = _mm_add_ps(s, _mm_sub_ps(_mm_loadu_ps(start + 4 * std::size_t(w)), p));
            s = _mm_div_ps(s, _mm_set1_ps(static_cast<float>(around.size())));
            Store3(&pts[v].x, _mm_add_ps(_mm_mul_ps(s, l), p));
        }
    };
#else
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            start[4 * v] = pts[v].x;
            start[4 * v + 1] = pts[v].y;
            start[4 * v + 2] = pts[v].z;
        }
    }, adjacency.nFaces);
    auto at = [start](uint32_t w) {
        const float* q = start + 4 * std::size_t(w);
        return Vector(q[0], q[1], q[2]);
    };
    auto move = [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            const IndexSpan around = adjacency.VertexVertices(static_cast<uint32_t>(v));
            if (around.empty()) continue;
            const Vector p = at(static_cast<uint32_t>(v));
            Vector s;
            for (uint32_t w : around) s = s + (at(w) - p);
            s = s / static_cast<float>(around.size());
            const Vector out = s * lambda + p;
            pts[v].x = out.x;
            pts[v].y = out.y;
            pts[v].z = out.z;
        }
    };
#endif
    // Each point reads only the copy and writes only itself: parts on threads
    // give the same floats.
    InParallelLight(np, 1, move, adjacency.nFaces);
    std::free(start);

    mesh->ComputeNormals();
}
