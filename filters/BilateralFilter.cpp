// The fast pass takes the faces in parts on threads. A face reads only the
// frames and the previous normals, packed in one record a face, so every
// part writes the floats that one loop would; each part gathers a face's
// neighbourhood a few faces before its turn and asks for the records then,
// since on a scattered numbering each is a wait for the caches. The lists
// are gathered once and kept with the mesh (filters/KeptNeighbourFaces.h)
// where it keeps no other filter's state; else each part gathers them. sigma_c's
// sum is shared out by faces and added up in face order, the plain sum's.
// The exponents of four neighbours are taken at once, one a lane: each lane
// takes the plain path's float steps, and its two divisions cost a quarter.

#include "filters/BilateralFilter.h"

#include <cmath>
#include <limits>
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

namespace {

// 2 sigma^2 in float, or 0 where that is no positive finite divisor.
float TwiceSquared(float sigma)
{
    const float t = 2.0f * sigma * sigma;
    return t > 0.0f && std::isfinite(t) ? t : 0.0f;
}

// The smallest finite exponent, or +infinity where there is none.
inline float Smallest(const std::vector<float>& e)
{
    float least = std::numeric_limits<float>::infinity();
    for (float x : e)
        if (x < least) least = x;
    return least;
}

// Face f's share of sigma_c's sum: the distances, in double, to the
// centroids of its edge neighbours after it, and how many; centroid(g) gives
// face g's as a Vector.
template <class Centroid>
double PairDistances(const CMeshAdjacent& mesh, const Centroid& centroid, int f, std::size_t* pairs)
{
    const Vector c = centroid(static_cast<uint32_t>(f));
    double sum = 0.0;
    for (uint32_t g : mesh.Lists().FaceFaces(static_cast<uint32_t>(f))) {
        if (g <= static_cast<uint32_t>(f)) continue;
        const Vector d = centroid(g);
        const double dx = double(c.x) - double(d.x);
        const double dy = double(c.y) - double(d.y);
        const double dz = double(c.z) - double(d.z);
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
        ++*pairs;
    }
    return sum;
}

float MeanOf(double sum, std::size_t pairs)
{
    return pairs ? static_cast<float>(sum / static_cast<double>(pairs)) : 0.0f;
}

float SigmaCPlain(const CMeshAdjacent& mesh, const std::vector<FaceFrame>& frame)
{
    auto centroid = [&frame](uint32_t g) { return Vector(frame[g].cx, frame[g].cy, frame[g].cz); };
    double sum = 0.0;
    std::size_t pairs = 0;
    for (int f = 0; f < mesh.nFaces; ++f) sum += PairDistances(mesh, centroid, f, &pairs);
    return MeanOf(sum, pairs);
}

// Faces whose neighbours' centroids sigma_c's sum asks for ahead.
const std::size_t kPairsAhead = 8;

// The same from frames at frame[stride * f ...].
float SigmaC(const CMeshAdjacent& mesh, const float* frame, std::size_t stride)
{
    auto centroid = [frame, stride](uint32_t g) {
        const float* c = frame + stride * g;
        return Vector(c[0], c[1], c[2]);
    };
    const std::size_t nf = static_cast<std::size_t>(mesh.nFaces);
    Scratch<double> share(nf);
    const std::size_t parts = ParallelParts(nf, kLightItemsPerPart);
    std::vector<std::size_t> pairs(parts, 0);
    const AdjacencyLists& lists = mesh.Lists();
    InParallel(parts, [&](std::size_t p) {
        std::size_t counted = 0;
        const std::size_t last = PartBegin(nf, parts, p + 1);
        for (std::size_t f = PartBegin(nf, parts, p); f < last; ++f) {
            // The neighbours' centroids lie apart in the numbering as a rule.
            if (f + kPairsAhead < last)
                for (uint32_t g : lists.FaceFaces(static_cast<uint32_t>(f + kPairsAhead)))
                    Prefetch(frame + stride * g);
            share[f] = PairDistances(mesh, centroid, static_cast<int>(f), &counted);
        }
        pairs[p] = counted;
    });
    double sum = 0.0;
    std::size_t total = 0;
    for (std::size_t f = 0; f < nf; ++f) sum += share[f];
    for (std::size_t n : pairs) total += n;
    return MeanOf(sum, total);
}

// Per face, what the update reads of it: frame and previous normal, half a
// cache line.
const std::size_t kRecord = 8;

// The faces' records, in parts on threads.
void StoreRecords(const CMeshAdjacent& mesh, float* record)
{
    const FACE_PLY* faces = mesh.pFaces;
    InParallelRanges(static_cast<std::size_t>(mesh.nFaces), kLightItemsPerPart, 4, [&](std::size_t first, std::size_t last) {
        StoreFrames(mesh, first, last, record, kRecord, [&](std::size_t f) {
            float* r = record + kRecord * f;
            r[4] = faces[f].nx;
            r[5] = faces[f].ny;
            r[6] = faces[f].nz;
            r[7] = 0.0f;
        });
    });
}

// Face i's new normal into out[0 .. 2] from its own record and its
// neighbours', in the plain path's float steps; out stays where no exponent
// is finite or the sum's length is 0. e holds 2 * count floats.
inline void UpdateFace(const float* record, const float* own, const uint32_t* neighbour, std::size_t count, float Tc,
                       float Ts, float* e, float* out)
{
    float* const area = e + count;
    float least = std::numeric_limits<float>::infinity();
    std::size_t k = 0;
#if defined(TORVANE_FOUR_LANES)
    // Four neighbours a lane each: the divisions dominate the exponents.
    {
        const __m128 ocx = _mm_set1_ps(own[0]), ocy = _mm_set1_ps(own[1]), ocz = _mm_set1_ps(own[2]);
        const __m128 onx = _mm_set1_ps(own[4]), ony = _mm_set1_ps(own[5]), onz = _mm_set1_ps(own[6]);
        const __m128 tc = _mm_set1_ps(Tc), ts = _mm_set1_ps(Ts);
        __m128 lanesLeast = _mm_set1_ps(least);
        for (; k + 4 <= count; k += 4) {
            const float* r0 = record + kRecord * neighbour[k];
            const float* r1 = record + kRecord * neighbour[k + 1];
            const float* r2 = record + kRecord * neighbour[k + 2];
            const float* r3 = record + kRecord * neighbour[k + 3];
            __m128 cx = _mm_load_ps(r0), cy = _mm_load_ps(r1), cz = _mm_load_ps(r2), a = _mm_load_ps(r3);
            _MM_TRANSPOSE4_PS(cx, cy, cz, a);
            __m128 nx = _mm_load_ps(r0 + 4), ny = _mm_load_ps(r1 + 4), nz = _mm_load_ps(r2 + 4), nw = _mm_load_ps(r3 + 4);
            _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
            cx = _mm_sub_ps(ocx, cx);
            cy = _mm_sub_ps(ocy, cy);
            cz = _mm_sub_ps(ocz, cz);
            nx = _mm_sub_ps(onx, nx);
            ny = _mm_sub_ps(ony, ny);
            nz = _mm_sub_ps(onz, nz);
            const __m128 dc = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
            const __m128 ds = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz));
            const __m128 ek = _mm_add_ps(_mm_div_ps(dc, tc), _mm_div_ps(ds, ts));
            _mm_storeu_ps(e + k, ek);
            _mm_storeu_ps(area + k, a);
            // A NaN lane leaves the least as it was, as the comparison below does.
            lanesLeast = _mm_min_ps(ek, lanesLeast);
        }
        float lanes[4];
        _mm_storeu_ps(lanes, lanesLeast);
        for (float x : lanes)
            if (x < least) least = x;
    }
#endif
    for (; k < count; ++k) {
        const float* r = record + kRecord * neighbour[k];
        const float cx = own[0] - r[0], cy = own[1] - r[1], cz = own[2] - r[2];
        const float mx = own[4] - r[4], my = own[5] - r[5], mz = own[6] - r[6];
        e[k] = ((cx * cx + cy * cy) + cz * cz) / Tc + ((mx * mx + my * my) + mz * mz) / Ts;
        area[k] = r[3];
        if (e[k] < least) least = e[k];
    }
    if (!std::isfinite(least)) return;
    // The weights first, apart from the sums: the calls of exp then follow
    // each other without waiting on the additions.
    for (k = 0; k < count; ++k) e[k] = area[k] * std::exp(least - e[k]);
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (k = 0; k < count; ++k) {
        const float* r = record + kRecord * neighbour[k];
        const float w = e[k];
        sx = sx + r[4] * w;
        sy = sy + r[5] * w;
        sz = sz + r[6] * w;
    }
    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length == 0.0f) return;
    out[0] = sx / length;
    out[1] = sy / length;
    out[2] = sz / length;
}

// A part's faces are gathered this many faces before their turn, and the
// records of their neighbours asked for then.
const std::size_t kGatherAhead = 4;

} // namespace

void BilateralFilterPlain(CMeshAdjacent* mesh, float sigmaS)
{
    const float Ts = TwiceSquared(sigmaS);
    if (!mesh->HasAdjacency() || Ts == 0.0f) return;
    std::vector<FaceFrame> frame(static_cast<std::size_t>(mesh->nFaces));
    for (int f = 0; f < mesh->nFaces; ++f) frame[f] = FrameOfFace(*mesh, f);
    const float Tc = TwiceSquared(SigmaCPlain(*mesh, frame));
    auto normal = [&](uint32_t f) { return Vector(mesh->pFaces[f].nx, mesh->pFaces[f].ny, mesh->pFaces[f].nz); };
    auto centroid = [&](uint32_t f) { return Vector(frame[f].cx, frame[f].cy, frame[f].cz); };

    std::vector<Vector> updated(static_cast<std::size_t>(mesh->nFaces));
    std::vector<uint32_t> N;
    std::vector<float> e;
    for (int i = 0; i < mesh->nFaces; ++i) {
        const Vector n_i = normal(i), c_i = centroid(i);
        updated[i] = n_i;
        if (Tc == 0.0f || mesh->PolygonAdj(i).lPolygons.empty()) continue;
        N.clear();
        GatherNeighbourFacesPlain(*mesh, i, &N);
        e.clear();
        for (uint32_t j : N) {
            const Vector dc = c_i - centroid(j), ds = n_i - normal(j);
            e.push_back((dc % dc) / Tc + (ds % ds) / Ts);
        }
        const float e_min = Smallest(e);
        if (!std::isfinite(e_min)) continue;
        Vector S;
        for (std::size_t k = 0; k < N.size(); ++k) {
            const uint32_t j = N[k];
            const float w = frame[j].area * std::exp(e_min - e[k]);
            S = S + normal(j) * w;
        }
        if (S.length() == 0.0f) continue;
        S.normalize();
        updated[i] = S;
    }
    for (int i = 0; i < mesh->nFaces; ++i) {
        mesh->pFaces[i].nx = updated[i].x;
        mesh->pFaces[i].ny = updated[i].y;
        mesh->pFaces[i].nz = updated[i].z;
    }
    VertexStagePlain(mesh);
}

void BilateralFilter(CMeshAdjacent* mesh, float sigmaS)
{
    const float Ts = TwiceSquared(sigmaS);
    if (!mesh->HasAdjacency() || Ts == 0.0f) return;
    const std::size_t nf = static_cast<std::size_t>(mesh->nFaces);
    Scratch<float> records(kRecord * nf);
    StoreRecords(*mesh, records.get());
    const float* const record = records.get();
    const float Tc = TwiceSquared(SigmaC(*mesh, record, kRecord));
    Scratch<float> updated(4 * nf);
    // Lists kept from an earlier pass, or built now for the next ones: the
    // workers gather them while the caller waits, as this pass would.
    KeptNeighbourFaces* kept = Tc == 0.0f ? nullptr : KeptNeighbourFaces::Of(mesh);
    if (kept && !kept->Lists()) {
        std::unique_ptr<NeighbourFaces> fresh(new NeighbourFaces(*mesh));
        fresh->Finish();
        kept->Keep(std::move(fresh));
    }
    NeighbourFaces* const lists = kept ? kept->Lists() : nullptr;
    const std::size_t parts = ParallelParts(nf, kLightItemsPerPart);
    InParallel(parts, [&](std::size_t p) {
        const std::size_t first = PartBegin(nf, parts, p), last = PartBegin(nf, parts, p + 1);
        IndexRun ring[kGatherAhead + 1];
        std::vector<float> e;
        const FaceNeighbours* listed[kGatherAhead + 1];
        // An empty list: a face the update leaves.
        auto gather = [&](std::size_t i) {
            const std::size_t slot = i % (kGatherAhead + 1);
            IndexRun& around = ring[slot];
            around.Clear();
            listed[slot] = nullptr;
            if (Tc == 0.0f || mesh->PolygonAdj(static_cast<int>(i)).lPolygons.empty()) return;
            const uint32_t* first;
            std::size_t count;
            // All written: IfWritten, which parts may call at once, is null only past the budget.
            if (lists && (listed[slot] = lists->IfWritten(static_cast<uint32_t>(i)))) {
                first = listed[slot]->first;
                count = listed[slot]->count;
            } else {
                AppendNeighbourFaces(*mesh, static_cast<uint32_t>(i), &around);
                first = around.data();
                count = around.size();
            }
            for (std::size_t k = 0; k < count; ++k) Prefetch(record + kRecord * first[k]);
        };
        for (std::size_t i = first; i < first + kGatherAhead && i < last; ++i) gather(i);
        for (std::size_t i = first; i < last; ++i) {
            if (i + kGatherAhead < last) gather(i + kGatherAhead);
            const float* own = record + kRecord * i;
            float* out = updated.get() + 4 * i;
            out[0] = own[4];
            out[1] = own[5];
            out[2] = own[6];
            out[3] = 0.0f;
            const std::size_t slot = i % (kGatherAhead + 1);
            const uint32_t* const neighbour = listed[slot] ? listed[slot]->first : ring[slot].data();
            const std::size_t count = listed[slot] ? listed[slot]->count : ring[slot].size();
            if (count == 0) continue;
            e.resize(2 * count);
            UpdateFace(record, own, neighbour, count, Tc, Ts, e.data(), out);
        }
    });
    VertexStageFrom(mesh, {record, kRecord, updated.get(), 4});
}

float BilateralSigmaC(const CMeshAdjacent& mesh)
{
    if (!mesh.HasAdjacency()) return 0.0f;
    Scratch<float> records(kRecord * static_cast<std::size_t>(mesh.nFaces));
    StoreRecords(mesh, records.get());
    return SigmaC(mesh, records.get(), kRecord);
}
