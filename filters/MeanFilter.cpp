// The fast pass: the update must go face after face (each reads the normals
// stored before it), so it runs on the calling thread while the workers
// gather the faces' neighbourhoods ahead of it (filters/NeighbourFaces.h),
// and it only sums: the normals wait in a packed block beside their areas,
// four floats a face. Faces whose lists would exceed their budget (a fan's)
// it gathers itself. Two consecutive faces that are not neighbours are
// summed together (their sums read nothing the other writes), each sum's x,
// y and z in three lanes of one register. The lists are kept with the mesh
// for the next pass (filters/KeptNeighbourFaces.h), which then only sums.

#include "filters/MeanFilter.h"

#include <cmath>
#include <memory>
#include <vector>

#include "filters/FaceFrames.h"
#include "filters/KeptNeighbourFaces.h"
#include "filters/NeighbourFaces.h"
#include "filters/Scratch.h"
#include "filters/VertexStage.h"
#include "support/FourLanes.h"
#include "support/InParallel.h"
#include "support/Prefetch.h"

void MeanFilterPlain(CMeshAdjacent* mesh)
{
    if (!mesh->HasAdjacency()) return;
    std::vector<float> A(static_cast<std::size_t>(mesh->nFaces));
    for (int f = 0; f < mesh->nFaces; ++f) A[f] = FrameOfFace(*mesh, f).area;
    std::vector<uint32_t> N;
    for (int j = 0; j < mesh->nFaces; ++j) {
        if (mesh->PolygonAdj(j).lPolygons.empty()) continue;
        N.clear();
        GatherNeighbourFacesPlain(*mesh, j, &N);
        Vector S;
        for (uint32_t f : N) {
            const Vector m(mesh->pFaces[f].nx, mesh->pFaces[f].ny, mesh->pFaces[f].nz);
            S = S + m * A[f];
        }
        if (S.length() == 0.0f) continue;
        S.normalize();
        mesh->pFaces[j].nx = S.x;
        mesh->pFaces[j].ny = S.y;
        mesh->pFaces[j].nz = S.z;
    }
    VertexStagePlain(mesh);
}

namespace {

// Face j's new normal into out from its neighbours' packed records (x, y,
// z, A), in the plain path's float steps; out stays where the sum's length
// is 0.
inline void NormalOfSum(float sx, float sy, float sz, float* out)
{
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length == 0.0f) return;
    out[0] = sx / length;
    out[1] = sy / length;
    out[2] = sz / length;
}

#if defined(TORVANE_FOUR_LANES)
// A neighbour's record times its area, x, y and z in lanes 0 to 2 (lane 3,
// the area squared, is never used): each lane's sum takes the scalar steps
// S = S + m * A of its component.
inline __m128 Weighted(const float* records, uint32_t f)
{
    const __m128 m = _mm_load_ps(records + 4 * std::size_t(f));
    return _mm_mul_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 3, 3, 3)));
}

inline void NormalOfSum(__m128 s, float* out)
{
    alignas(16) float v[4];
    _mm_store_ps(v, s);
    NormalOfSum(v[0], v[1], v[2], out);
}
#endif

inline void MeanOf(const float* records, const uint32_t* neighbour, uint32_t count, float* out)
{
#if defined(TORVANE_FOUR_LANES)
    __m128 s = _mm_setzero_ps();
    for (uint32_t k = 0; k < count; ++k) s = _mm_add_ps(s, Weighted(records, neighbour[k]));
    NormalOfSum(s, out);
#else
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (uint32_t k = 0; k < count; ++k) {
        const float* m = records + 4 * std::size_t(neighbour[k]);
        const float a = m[3];
        sx = sx + m[0] * a;
        sy = sy + m[1] * a;
        sz = sz + m[2] * a;
    }
    NormalOfSum(sx, sy, sz, out);
#endif
}

// Two faces' sums at once, each in its own float steps, where neither face
// is in the other's list (so neither reads what the other writes): the sum
// is a chain of dependent additions, and two chains interleaved take about
// the time of one.
inline void MeanOfTwo(const float* records, const FaceNeighbours& a, float* outA, const FaceNeighbours& b, float* outB)
{
    const uint32_t both = a.count < b.count ? a.count : b.count;
#if defined(TORVANE_FOUR_LANES)
    __m128 sa = _mm_setzero_ps(), sb = _mm_setzero_ps();
    for (uint32_t k = 0; k < both; ++k) {
        sa = _mm_add_ps(sa, Weighted(records, a.first[k]));
        sb = _mm_add_ps(sb, Weighted(records, b.first[k]));
    }
    for (uint32_t k = both; k < a.count; ++k) sa = _mm_add_ps(sa, Weighted(records, a.first[k]));
    for (uint32_t k = both; k < b.count; ++k) sb = _mm_add_ps(sb, Weighted(records, b.first[k]));
    NormalOfSum(sa, outA);
    NormalOfSum(sb, outB);
#else
    float ax = 0.0f, ay = 0.0f, az = 0.0f, bx = 0.0f, by = 0.0f, bz = 0.0f;
    for (uint32_t k = 0; k < both; ++k) {
        const float* m = records + 4 * std::size_t(a.first[k]);
        const float* n = records + 4 * std::size_t(b.first[k]);
        const float ma = m[3], na = n[3];
        ax = ax + m[0] * ma;
        bx = bx + n[0] * na;
        ay = ay + m[1] * ma;
        by = by + n[1] * na;
        az = az + m[2] * ma;
        bz = bz + n[2] * na;
    }
    for (uint32_t k = both; k < a.count; ++k) {
        const float* m = records + 4 * std::size_t(a.first[k]);
        const float ma = m[3];
        ax = ax + m[0] * ma;
        ay = ay + m[1] * ma;
        az = az + m[2] * ma;
    }
    for (uint32_t k = both; k < b.count; ++k) {
        const float* n = records + 4 * std::size_t(b.first[k]);
        const float na = n[3];
        bx = bx + n[0] * na;
        by = by + n[1] * na;
        bz = bz + n[2] * na;
    }
    NormalOfSum(ax, ay, az, outA);
    NormalOfSum(bx, by, bz, outB);
#endif
}

inline bool Names(const FaceNeighbours& list, uint32_t f)
{
    bool found = false;
    for (uint32_t k = 0; k < list.count; ++k) found |= list.first[k] == f;
    return found;
}

const uint32_t kPrefetchAhead = 4;

} // namespace

void MeanFilter(CMeshAdjacent* mesh)
{
    if (!mesh->HasAdjacency()) return;
    const std::size_t nf = static_cast<std::size_t>(mesh->nFaces);
    Scratch<float> frames(4 * nf);
    Scratch<float> records(4 * nf);
    const FACE_PLY* faces = mesh->pFaces;
    InParallelLight(nf, 4, [&](std::size_t first, std::size_t last) {
        StoreFrames(*mesh, first, last, frames.get(), 4, [&](std::size_t f) {
            float* m = records.get() + 4 * f;
            m[0] = faces[f].nx;
            m[1] = faces[f].ny;
            m[2] = faces[f].nz;
            m[3] = frames[4 * f + 3];
        });
    }, nf);
    {
        KeptNeighbourFaces* kept = KeptNeighbourFaces::Of(mesh);
        std::unique_ptr<NeighbourFaces> fresh;
        NeighbourFaces* lists = kept ? kept->Lists() : nullptr;
        if (!lists) {
            fresh.reset(new NeighbourFaces(*mesh));
            lists = fresh.get();
        }
        IndexRun own;
        // The records of a face some faces on are asked for ahead: on a
        // scattered numbering each is a wait for the caches otherwise.
        auto prefetch = [&](uint32_t f) {
            if (f < nf)
                if (const FaceNeighbours* next = lists->IfWritten(f))
                    for (uint32_t k = 0; k < next->count; ++k) Prefetch(records.get() + 4 * std::size_t(next->first[k]));
        };
        for (uint32_t j = 0; j < nf; ++j) {
            prefetch(j + kPrefetchAhead);
            const FaceNeighbours* around = lists->Await(j);
            float* out = records.get() + 4 * std::size_t(j);
            if (around && around->edges && j + 1 < nf) {
                const FaceNeighbours* after = lists->Await(j + 1);
                if (after && after->edges && !Names(*after, j) && !Names(*around, j + 1)) {
                    prefetch(j + 1 + kPrefetchAhead);
                    MeanOfTwo(records.get(), *around, out, *after, out + 4);
                    ++j;
                    continue;
                }
            }
            if (around) {
                if (around->edges) MeanOf(records.get(), around->first, around->count, out);
                continue;
            }
            if (mesh->PolygonAdj(static_cast<int>(j)).lPolygons.empty()) continue;
            own.Clear();
            AppendNeighbourFaces(*mesh, j, &own);
            MeanOf(records.get(), own.data(), static_cast<uint32_t>(own.size()), out);
        }
        lists->Finish();
        if (fresh && kept) kept->Keep(std::move(fresh));
    }
    VertexStageFrom(mesh, {frames.get(), 4, records.get(), 4});
}
