// The fast pass fuses the two steps: the first reads the start positions
// from the point records and writes its own to a packed block, four floats a
// point, the second reads that block and writes the records. Each step's
// parts read only what the previous run left, so they give the floats of one
// loop, and one ComputeNormals follows. The block is kept scratch
// (filters/Scratch.h): fresh pages would be faulted in on every pass.

#include "filters/TaubinFilter.h"

#include <vector>

#include "filters/LaplacianPlain.h"
#include "filters/Scratch.h"
#include "support/FourLanes.h"
#include "support/InParallel.h"

namespace {

#if defined(TORVANE_FOUR_LANES)
// Point v's step from the packed positions in from, x, y and z in three lanes
// in Vector's float steps (the fourth lane is carried along, never stored).
inline __m128 Step(const AdjacencyLists& adjacency, const float* from, std::size_t stride, uint32_t v, __m128 l)
{
    const __m128 p = _mm_loadu_ps(from + stride * v);
    const IndexSpan around = adjacency.VertexVertices(v);
    if (around.empty()) return p;
    __m128 s = _mm_setzero_ps();
    for (uint32_t w : around) s = _mm_add_ps(s, _mm_sub_ps(_mm_loadu_ps(from + stride * w), p));
    s = _mm_div_ps(s, _mm_set1_ps(static_cast<float>(around.size())));
    return _mm_add_ps(_mm_mul_ps(s, l), p);
}
#else
inline Vector Step(const AdjacencyLists& adjacency, const float* from, std::size_t stride, uint32_t v, float lambda)
{
    auto at = [from, stride](uint32_t w) {
        const float* q = from + stride * w;
        return Vector(q[0], q[1], q[2]);
    };
    const Vector p = at(v);
    const IndexSpan around = adjacency.VertexVertices(v);
    if (around.empty()) return p;
    Vector s;
    for (uint32_t w : around) s = s + (at(w) - p);
    s = s / static_cast<float>(around.size());
    return s * lambda + p;
}
#endif

} // namespace

void TaubinFilterPlain(CMeshAdjacent* mesh, float lambda, float mu)
{
    if (!mesh->HasAdjacency()) return;
    LaplacianStepPlain(mesh, lambda);
    LaplacianStepPlain(mesh, mu);
    mesh->ComputeNormals();
}

void TaubinFilter(CMeshAdjacent* mesh, float lambda, float mu)
{
    if (!mesh->HasAdjacency()) return;
    const AdjacencyLists& adjacency = mesh->Lists();
    const std::size_t np = adjacency.nPoints;
    POINT_PLY* const pts = mesh->pPoints;
    // x, y and z lead a point record, floats all of it.
    static_assert(sizeof(POINT_PLY) % sizeof(float) == 0, "a point record is floats");
    const std::size_t record = sizeof(POINT_PLY) / sizeof(float);
    const float* const start = reinterpret_cast<const float*>(pts);
    Scratch<float> block(4 * np);
    float* const half = block.get();
#if defined(TORVANE_FOUR_LANES)
    // The fourth lane carries the normal's x, then garbage, along; it is
    // never stored to a record.
    const __m128 l = _mm_set1_ps(lambda), m = _mm_set1_ps(mu);
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v)
            _mm_storeu_ps(half + 4 * v, Step(adjacency, start, record, static_cast<uint32_t>(v), l));
    }, adjacency.nFaces);
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v)
            if (!adjacency.VertexVertices(static_cast<uint32_t>(v)).empty())
                Store3(&pts[v].x, Step(adjacency, half, 4, static_cast<uint32_t>(v), m));
    }, adjacency.nFaces);
#else
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            const Vector p = Step(adjacency, start, record, static_cast<uint32_t>(v), lambda);
            half[4 * v] = p.x;
            half[4 * v + 1] = p.y;
            half[4 * v + 2] = p.z;
            half[4 * v + 3] = 0.0f;
        }
    }, adjacency.nFaces);
    InParallelLight(np, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            if (adjacency.VertexVertices(static_cast<uint32_t>(v)).empty()) continue;
            const Vector p = Step(adjacency, half, 4, static_cast<uint32_t>(v), mu);
            pts[v].x = p.x;
            pts[v].y = p.y;
            pts[v].z = p.z;
        }
    }, adjacency.nFaces);
#endif
    mesh->ComputeNormals();
}
