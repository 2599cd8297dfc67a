// The fast pass: the update must go face after face (each reads the normals
// stored before it), so it runs on the calling thread while the workers
// gather the faces' neighbourhoods ahead of it (filters/NeighbourFaces.h),
// and it only sums: the normals wait in a packed block beside their areas,
// four floats a face. Faces whose lists would exceed their budget (a fan's)
// it gathers itself. Two consecutive faces that are not neighbours are
// summed together (their sums read nothing the other writes). The lists are kept with the mesh for the next pass
// (filters/KeptNeighbourFaces.h), which then only sums.

#include "filters/MeanFilter.h"

#include <cmath>
#include <memory>
#include <vector>

#include "filters/FaceFrames.h"
#include "filters/KeptNeighbourFaces.h"
#include "filters/NeighbourFaces.h"
#include "filters/Scratch.h"
#include "filters/VertexStage.h"
#include "support/InParallel.h"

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
inline void MeanOf(const float* records, const uint32_t* neighbour, uint32_t count, float* out)
{
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (uint32_t k = 0; k < count; ++k) {
        const float* m = records + 4 * std::size_t(neighbour[k]);
        const float a = m[3];
        sx = sx + m[0] * a;
        sy = sy + m[1] * a;
        sz = sz + m[2] * a;
    }
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length == 0.0f) return;
    out[0] = sx / length;
    out[1] = sy / length;
    out[2] = sz / length;
}

// Two faces' sums at once, each in its own float steps, where neither face
// is in the other's list (so neither reads what the other writes): the sum
// is a chain of dependent additions, and two chains interleaved take about
// the time of one.
inline void MeanOfTwo(const float* records, const FaceNeighbours& a, float* outA, const FaceNeighbours& b, float* outB)
{
    float ax = 0.0f, ay = 0.0f, az = 0.0f, bx = 0.0f, by = 0.0f, bz = 0.0f;
    const uint32_t both = a.count < b.count ? a.count : b.count;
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
    const float la = std::sqrt(ax * ax + ay * ay + az * az);
    const float lb = std::sqrt(bx * bx + by * by + bz * bz);
    if (la != 0.0f) {
        outA[0] = ax / la;
        outA[1] = ay / la;
        outA[2] = az / la;
    }
    if (lb != 0.0f) {
        outB[0] = bx / lb;
        outB[1] = by / lb;
        outB[2] = bz / lb;
    }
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
    InParallelLight(nf, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) {
            if (f + kFramesAhead < last) PrefetchCorners(*mesh, static_cast<int>(f + kFramesAhead));
            float* c = frames.get() + 4 * f;
            StoreFrame(*mesh, static_cast<int>(f), c);
            float* m = records.get() + 4 * f;
            m[0] = faces[f].nx;
            m[1] = faces[f].ny;
            m[2] = faces[f].nz;
            m[3] = c[3];
        }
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
                    for (uint32_t k = 0; k < next->count; ++k) __builtin_prefetch(records.get() + 4 * std::size_t(next->first[k]));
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
