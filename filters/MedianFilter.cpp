// The mesh median filter of face normals, fast (filters/MedianFilter.h).
// Read filters/MedianFilterPlain.cpp first: it is the filter as it reads,
// and every path here gives its bits. The vertex stage is one (centroids
// and areas in four lanes, then every point on threads); the normal stage
// has the paths of filters/MedianPlan.h, chosen in MedianPlan::Choose:
//
//   BuildInRecords, BuildBySlot  the first pass: gathering a face's
//       candidates costs more than filtering it, so workers write the lists
//       while the caller filters the faces whose lists are done. By slot
//       where the file's numbering scatters neighbours (filters/MedianOrder.h):
//       the normals then live in a plane where a face's candidates sit a few
//       cache lines apart; in the records where the numbering already does.
//   BuildInSlotOrder  the first pass where the working order pays: the
//       lists gathered first (on the workers where there are any) in slot
//       order, so that each face's corners and candidates are mostly in
//       cache from the faces before it (in the file's order each is a
//       miss), then the faces filtered by slot as in a later pass.
//   BuildByLevel  the same where the faces fall into levels as for ByLevel,
//       then filtered level by level on threads, each level's faces in slot
//       order, so that the lists, still indexed by slot, are read in order.
//   Kept, BySlot  later passes on the kept lists (a few units a candidate),
//       in the records or by slot as above, on one thread: each face reads
//       the normals filtered before it, so index order is the filter.
//   ByLevel  the same with threads: meshes of at least two parts of 2^16
//       faces whose faces fall into levels of 2^13 or more
//       (filters/MedianLevels.h), typically files in random order.
//   Gather  meshes whose lists would pass their budget (fans, corners of
//       very high valence): candidates gathered again every pass, since
//       keeping them would cost unbounded memory. Such a pass can take hours:
//       it alone stops on MedianStopRequest() (filters/MedianCost.h).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/MedianFilter.h"

#include "filters/MedianCost.h"
#include "filters/MedianFilterPlain.h"
#include "filters/MedianLevels.h"
#include "filters/MedianPlan.h"
#include "filters/MedianSelect.h"
#include "mesh/RecordLanes.h"
#include "support/CheckedAlloc.h"
#include "support/InParallel.h"
#include "support/Prefetch.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

// The median's working data, kMedianFaceFloats floats a face in two planes of
// four: normals (being filtered, then read by the vertex stage) and
// centroid + area. The normal stage gathers a dozen normals a face; on a
// plane of their own, four share a cache line.
struct FacePlanes {
    float* normal;
    float* centroidArea;
    FacePlanes(float* block, uint32_t nFaces) : normal(block), centroidArea(block + 4 * (std::size_t(nFaces) + 1)) {}
};

// A face's candidates and their keys, the keys padded to whole groups of four.
struct Candidates {
    float* key = nullptr;
    uint32_t* face = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t need)
    {
        need += 8;
        if (need <= capacity) return;
        std::size_t grown = capacity * 2 + 64;
        if (grown < need) grown = need;
        key = static_cast<float*>(MeshRealloc(key, grown, sizeof(float), kContext));
        face = static_cast<uint32_t*>(MeshRealloc(face, grown, sizeof(uint32_t), kContext));
        capacity = grown;
    }
    // The keys of every candidate's normal against normal n, the normals
    // found through source (FaceRecords or SlotRecords).
    template <class Source>
    void ComputeKeys(const Source& source, const Vector& n)
    {
        std::size_t q = 0;
#if defined(TORVANE_FOUR_LANES)
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        for (std::size_t p = size; p < padded; ++p) face[p] = face[0];
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
        const __m128 plusOne = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        const __m128 nanKey = _mm_set1_ps(kNaNKey);
        for (; q < padded; q += 4) {
            __m128 mx = source.Row(face[q]);
            __m128 my = source.Row(face[q + 1]);
            __m128 mz = source.Row(face[q + 2]);
            __m128 mw = source.Row(face[q + 3]);
            _MM_TRANSPOSE4_PS(mx, my, mz, mw);
            // n % m in the same float steps as Vector's.
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, mx), _mm_mul_ps(ny, my)), _mm_mul_ps(nz, mz));
            // max and min give their second operand when one is NaN: the
            // first max keeps a NaN, the second replaces it; no number is
            // below -1 by then. MedianKey in four lanes.
            const __m128 low = _mm_max_ps(_mm_max_ps(minusOne, dot), nanKey);
            _mm_storeu_ps(key + q, _mm_min_ps(low, plusOne));
        }
#endif
        for (; q < size; ++q) key[q] = MedianKey(n % source.Normal(face[q]));
    }
    void Free()
    {
        std::free(key);
        std::free(face);
    }
};

// Normals as the face records hold them, by face index.
struct FaceRecords {
    const FACE_PLY* faces;
    Vector Normal(uint32_t f) const { return Vector(faces[f].nx, faces[f].ny, faces[f].nz); }
#if defined(TORVANE_FOUR_LANES)
    __m128 Row(uint32_t f) const { return LoadFaceNormal(faces[f]); }
#endif
};

// Normals in the normal plane, by slot: x, y, z, 0.
struct SlotRecords {
    float* record;
    float* At(uint32_t s) const { return record + 4 * std::size_t(s); }
    Vector Normal(uint32_t s) const
    {
        const float* m = At(s);
        return Vector(m[0], m[1], m[2]);
    }
#if defined(TORVANE_FOUR_LANES)
    __m128 Row(uint32_t s) const { return _mm_loadu_ps(At(s)); }
#endif
};

// Sets own's normal to chosen's. Later faces load it as one row of four
// floats, and store-to-load forwarding fails for a load that spans several
// smaller stores (it waits until they are written): where the row lies
// inside the record, one store of the whole row (the padding after nz goes
// along).
void CopyNormal(const FACE_PLY& chosen, FACE_PLY& own)
{
#if defined(TORVANE_FOUR_LANES)
    if (kFaceNormalRowInRecord) {
        _mm_storeu_ps(&own.nx, LoadFaceNormal(chosen));
        return;
    }
#endif
    const float x = chosen.nx, y = chosen.ny, z = chosen.nz;
    own.nx = x;
    own.ny = y;
    own.nz = z;
}

// Stores each face record's normal as it stands, in one tight loop, to take
// cache-line ownership of the records ahead of the normal stage: a store to
// a cache line that other threads have read or written since this one last
// wrote it waits for the line to come back, and in the normal stage, where
// one store follows another through a chain of dependent steps, each such
// wait stalls the filter; here the waits overlap.
void OwnFaceRecords(FACE_PLY* faces, uint32_t nf)
{
    for (uint32_t f = 0; f < nf; ++f) {
        volatile float* x = &faces[f].nx;
        *x = *x;
    }
}

// The normal stage takes the records back this many at a time, ahead of its
// faces.
const uint32_t kOwnChunk = 1024;

// Faces between two looks of a gathered pass at its stop request: a look
// costs nothing beside a few thousand faces of fans.
const uint32_t kStopStride = 4096;

// The normal stage: every face with edge neighbours takes the normal of the
// median candidate, stored at once so that later faces see it. The
// candidates come from the kept lists, or are gathered face by face when
// there are none.
// Lists is CandidateLists or CandidateListsBuild, whose lists are still
// being written.
//
// Gathered, the pass can be long (a fan's faces each walk the whole fan): it
// looks at MedianStopRequest() every kStopStride faces and, once it is set,
// puts back the normals it had changed and returns false.
template <class Lists>
bool FilterNormals(const AdjacencyLists& adjacency, Lists* lists, FACE_PLY* faces, bool weighted)
{
    const uint32_t nf = adjacency.nFaces;
    Candidates cand;
    cand.Reserve(64);
    MedianScratch scratch;
    std::unique_ptr<CandidateWalk> walk;
    std::vector<float> before;
    if (!lists) {
        walk.reset(new CandidateWalk(adjacency));
        before.resize(3 * std::size_t(nf));
        for (uint32_t f = 0; f < nf; ++f) {
            before[3 * std::size_t(f)] = faces[f].nx;
            before[3 * std::size_t(f) + 1] = faces[f].ny;
            before[3 * std::size_t(f) + 2] = faces[f].nz;
        }
    }
    uint32_t owned = 0;
    for (uint32_t j = 0; j < nf; ++j) {
        if (!lists && j % kStopStride == 0 && MedianStopRequest().load(std::memory_order_relaxed)) {
            for (uint32_t f = 0; f < j; ++f) {
                faces[f].nx = before[3 * std::size_t(f)];
                faces[f].ny = before[3 * std::size_t(f) + 1];
                faces[f].nz = before[3 * std::size_t(f) + 2];
            }
            cand.Free();
            return false;
        }
        if (j >= owned) {
            // Lists still being written are gathered from the records, so
            // the records are taken only where their lists are done.
            const uint32_t written = lists ? lists->WrittenFrom(j) : nf;
            owned = std::min(written, j + kOwnChunk);
            OwnFaceRecords(faces + j, owned - j);
        }
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.empty()) continue;
        FACE_PLY& own = faces[j];
        if (lists) {
            cand.Reserve(lists->Count(j));
            cand.size = lists->Unpack(j, cand.face);
        } else {
            cand.Reserve(walk->Room(own, j));
            cand.size = walk->Gather(faces, j, cand.face);
        }
        cand.ComputeKeys(FaceRecords{faces}, Vector(own.nx, own.ny, own.nz));
        // The edge neighbours lead the list; the weighted filter counts them twice.
        const std::size_t at = MedianSelect(cand.key, cand.size, weighted ? edges.size() : 0, &scratch);
        CopyNormal(faces[cand.face[at]], own);
    }
    cand.Free();
    return true;
}

// Parts of a level no smaller than this.
const std::size_t kFacesPerLevelPart = 1 << 10;

// One thread's buffers for the normal stage by slot: face k's candidates are
// unpacked kAhead faces before its turn, and their records prefetched then.
struct SlotWalk {
    static const uint32_t kAhead = 8;
    Candidates ring[kAhead + 1];
    MedianScratch scratch;

    SlotWalk() = default;
    SlotWalk(const SlotWalk&) = delete;
    SlotWalk& operator=(const SlotWalk&) = delete;
    ~SlotWalk()
    {
        for (Candidates& c : ring) c.Free();
    }
    // Room enough for lists of up to most candidates, so that no thread but
    // the caller's allocates.
    void Reserve(std::size_t most)
    {
        for (Candidates& c : ring) c.Reserve(most);
        const std::size_t entries = 2 * most;
        if (scratch.capacity < entries) {
            std::free(scratch.packed);
            scratch.packed = static_cast<uint64_t*>(MeshMalloc(entries, sizeof(uint64_t), kContext));
            scratch.capacity = entries;
        }
    }
};

// Lists indexed by slot, walked in face order, are a miss or two a face
// (their offset, their units): the offset of the face `far` on and the units
// of the face `near` on are prefetched. Lists being built are indexed by
// face and walked in order. Always inlined: GCC 12 drops calls to a
// function that only prefetches.
inline __attribute__((always_inline)) void PrefetchLists(const CandidateLists& lists, const uint32_t* slot, uint32_t far,
                                                         uint32_t near)
{
    if (!lists.bySlot) return;
    Prefetch(lists.offset + slot[far]);
    Prefetch(lists.unit + (lists.offset[slot[near]] & ~CandidateLists::kWide));
}
void PrefetchLists(const CandidateListsBuild&, const uint32_t*, uint32_t, uint32_t) {}

// The normal stage by slot over the faces face[0 .. count) in that order
// (faces 0 .. count - 1 with face null): each face with edge neighbours takes
// the normal of its median candidate, read and written in the normal plane.
template <class Lists>
void FilterFacesBySlot(const uint32_t* edgeOffset, Lists& lists, const uint32_t* slot, const SlotRecords& normals,
                       bool weighted, const uint32_t* face, uint32_t count, SlotWalk& walk)
{
    const uint32_t kAhead = SlotWalk::kAhead;
    auto faceAt = [&](uint32_t i) { return face ? face[i] : i; };
    auto stage = [&](uint32_t i) {
        const uint32_t k = faceAt(i);
        if (edgeOffset[k + 1] == edgeOffset[k]) return;
        Candidates& c = walk.ring[i % (kAhead + 1)];
        const uint32_t own = slot[k];
        const uint32_t list = lists.ListOf(k, own);
        c.Reserve(lists.Count(list));
        c.size = lists.Unpack(list, own, c.face);
        Prefetch(normals.At(own));
        for (std::size_t e = 0; e < c.size; ++e) Prefetch(normals.At(c.face[e]));
    };
    for (uint32_t i = 0; i < kAhead && i < count; ++i) stage(i);
    for (uint32_t i = 0; i < count; ++i) {
        // Faces of a level are far apart in index order: their slots and
        // edge counts are a miss each.
        if (face && i + 4 * kAhead < count) {
            Prefetch(slot + face[i + 4 * kAhead]);
            Prefetch(edgeOffset + face[i + 4 * kAhead]);
        }
        if (i + 3 * kAhead < count) PrefetchLists(lists, slot, faceAt(i + 3 * kAhead), faceAt(i + 2 * kAhead));
        if (i + kAhead < count) stage(i + kAhead);
        const uint32_t j = faceAt(i);
        const uint32_t edges = edgeOffset[j + 1] - edgeOffset[j];
        if (edges == 0) continue;
        Candidates& cand = walk.ring[i % (kAhead + 1)];
        const uint32_t own = slot[j];
        cand.ComputeKeys(normals, normals.Normal(own));
        const std::size_t at = MedianSelect(cand.key, cand.size, weighted ? edges : 0, &walk.scratch);
        const float* chosen = normals.At(cand.face[at]);
        float* m = normals.At(own);
#if defined(TORVANE_FOUR_LANES)
        // As CopyNormal; float 3 of every normal is 0, so the row keeps it.
        _mm_storeu_ps(m, _mm_loadu_ps(chosen));
#else
        const float x = chosen[0], y = chosen[1], z = chosen[2];
        m[0] = x;
        m[1] = y;
        m[2] = z;
#endif
    }
}

// The faces' normals into the normal plane by slot, as nx, ny, nz, 0.
void NormalsToPlane(const FACE_PLY* faces, uint32_t nf, const MedianOrder& order, float* plane)
{
    InParallelLight(nf, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) {
            float* m = plane + 4 * std::size_t(order.slot[f]);
            m[0] = faces[f].nx;
            m[1] = faces[f].ny;
            m[2] = faces[f].nz;
            m[3] = 0.0f;
        }
    }, nf);
}

// The normal stage on kept lists built with slots: the same faces in the same
// order with the same candidates, the normals read and written in the normal
// plane by slot. The plane's normals start as the faces' own.
template <class Lists>
void FilterNormalsBySlot(const AdjacencyLists& adjacency, Lists& lists, const MedianOrder& order, const FACE_PLY* faces,
                         float* plane, bool weighted)
{
    NormalsToPlane(faces, adjacency.nFaces, order, plane);
    SlotWalk walk;
    FilterFacesBySlot(adjacency.faceFaceOffset, lists, order.slot, SlotRecords{plane}, weighted, nullptr, adjacency.nFaces,
                      walk);
}

// The same stage level by level (filters/MedianLevels.h), each level in parts
// on threads: every face reads what it reads in index order.
void FilterNormalsByLevel(const AdjacencyLists& adjacency, const CandidateLists& lists, const MedianOrder& order,
                          const MedianLevels& levels, const FACE_PLY* faces, float* plane, bool weighted)
{
    const uint32_t nf = adjacency.nFaces;
    NormalsToPlane(faces, nf, order, plane);
    uint32_t widest = 0;
    for (uint32_t l = 0; l < levels.nLevels; ++l) widest = std::max(widest, levels.start[l + 1] - levels.start[l]);
    const std::size_t most = ParallelParts(widest, kFacesPerLevelPart);
    std::vector<std::unique_ptr<SlotWalk>> walks;
    for (std::size_t p = 0; p < most; ++p) {
        walks.emplace_back(new SlotWalk);
        walks.back()->Reserve(lists.longest);
    }
    const SlotRecords normals{plane};
    for (uint32_t l = 0; l < levels.nLevels; ++l) {
        const uint32_t* face = levels.face + levels.start[l];
        const uint32_t size = levels.start[l + 1] - levels.start[l];
        const std::size_t parts = ParallelParts(size, kFacesPerLevelPart);
        InParallel(parts, [&](std::size_t p) {
            const uint32_t first = static_cast<uint32_t>(PartBegin(size, parts, p));
            const uint32_t last = static_cast<uint32_t>(PartBegin(size, parts, p + 1));
            FilterFacesBySlot(adjacency.faceFaceOffset, lists, order.slot, normals, weighted, face + first, last - first,
                              *walks[p]);
        });
    }
}

// Each face's centroid and area, faces first to last, from the positions as
// they are, in the same float steps as Vector's: x, y, z, area, at slot[j]
// (or j without slots). With copyNormals, the faces' normals are copied to
// the normal plane beside them as nx, ny, nz, 0 (else the normal stage left
// them there).
void CentroidsAndAreas(const FACE_PLY* faces, uint32_t first, uint32_t last, const POINT_PLY* pts, const FacePlanes& out,
                       const uint32_t* slot, bool copyNormals)
{
    auto recordOf = [&](uint32_t j) { return out.centroidArea + 4 * std::size_t(slot ? slot[j] : j); };
    auto normalOf = [&](uint32_t j) { return out.normal + 4 * std::size_t(slot ? slot[j] : j); };
    // The corners kAhead faces further on are prefetched.
    const uint32_t kAhead = 16;
    uint32_t j = first;
#if defined(TORVANE_FOUR_LANES)
    // Four faces at a time, lane by lane: the root and the divisions by three
    // take four lanes as cheaply as one.
    const __m128 three = _mm_set1_ps(3.0f), half = _mm_set1_ps(0.5f);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (; j + 4 <= last; j += 4) {
        for (uint32_t a = j + kAhead; a < j + kAhead + 4 && a < last; ++a)
            for (int k = 0; k < 3; ++k) Prefetch(&pts[faces[a].pVertex[k]]);
        __m128 px, py, pz, qx, qy, qz, rx, ry, rz;
        LoadCorners(pts, faces + j, 0, px, py, pz);
        LoadCorners(pts, faces + j, 1, qx, qy, qz);
        LoadCorners(pts, faces + j, 2, rx, ry, rz);
        __m128 cx = _mm_div_ps(_mm_add_ps(_mm_add_ps(px, qx), rx), three);
        __m128 cy = _mm_div_ps(_mm_add_ps(_mm_add_ps(py, qy), ry), three);
        __m128 cz = _mm_div_ps(_mm_add_ps(_mm_add_ps(pz, qz), rz), three);
        const __m128 ax = _mm_sub_ps(qx, px), ay = _mm_sub_ps(qy, py), az = _mm_sub_ps(qz, pz);
        const __m128 bx = _mm_sub_ps(rx, px), by = _mm_sub_ps(ry, py), bz = _mm_sub_ps(rz, pz);
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        const __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        const __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
        // Halving is exact either way, so the product equals the quotient.
        __m128 area = _mm_mul_ps(len, half);
        _MM_TRANSPOSE4_PS(cx, cy, cz, area);
        _mm_storeu_ps(recordOf(j), cx);
        _mm_storeu_ps(recordOf(j + 1), cy);
        _mm_storeu_ps(recordOf(j + 2), cz);
        _mm_storeu_ps(recordOf(j + 3), area);
        if (copyNormals)
            for (uint32_t k = 0; k < 4; ++k) _mm_storeu_ps(normalOf(j + k), _mm_and_ps(LoadFaceNormal(faces[j + k]), xyz));
    }
#endif
    for (; j < last; ++j) {
        if (j + kAhead < last)
            for (int k = 0; k < 3; ++k) Prefetch(&pts[faces[j + kAhead].pVertex[k]]);
        const uint32_t* idx = faces[j].pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
        const Vector centroid = ((p + q) + r) / 3.0f;
        float* o = recordOf(j);
        o[0] = centroid.x;
        o[1] = centroid.y;
        o[2] = centroid.z;
        o[3] = ((q - p) ^ (r - p)).length() / 2.0f;
        if (!copyNormals) continue;
        float* n = normalOf(j);
        n[0] = faces[j].nx;
        n[1] = faces[j].ny;
        n[2] = faces[j].nz;
        n[3] = 0.0f;
    }
}

// Every point moves by the area-weighted mean of its moves towards the planes
// of its faces (through their centroids, along their filtered normals), if
// its faces have any area. Each point sums over its own face list (faces
// ascending, once per naming slot) in a register, and only its own position
// enters, so moving it at once leaves the others' sums as they were, in
// whatever order the points go: those at positions first to last of order,
// or of index order without one. The list of point v is faces[offset[v]] up
// to faces[offset[v + 1]]; face f's records in both planes are the ones at
// slot[f], or at f without slots. hints: whether to ask for records ahead
// (support/Prefetch.h's AskAhead: 27-29% faster at 1M and 3M shuffled
// faces, 3-11% slower at 100k).
void MovePoints(POINT_PLY* pts, uint32_t first, uint32_t last, const uint32_t* offset, const uint32_t* faces, const uint32_t* slot,
                const FacePlanes& data, const uint32_t* order, bool hints)
{
    auto at = [&](uint32_t f) { return 4 * std::size_t(slot ? slot[f] : f); };
    auto records = [&](uint32_t v) {
        for (uint32_t e = offset[v]; e < offset[v + 1]; ++e) {
            const std::size_t a = at(faces[e]);
            Prefetch(data.centroidArea + a);
            Prefetch(data.normal + a);
        }
    };
    // In index order, the records of the entries kPrefetchEntries further
    // on are prefetched, each once, and the slots of those twice as far; in
    // a point order, a point's own cache line and list some points ahead, its
    // records a few.
    const uint32_t kAheadPoints = 16;
    const std::size_t total = order ? 0 : offset[last];
    auto ahead = [&](uint32_t i) {
        if (order) {
            if (i + kAheadPoints < last) {
                const uint32_t u = order[i + kAheadPoints];
                Prefetch(&pts[u]);
                Prefetch(offset + u);
            }
            if (i + kAheadPoints / 2 < last) Prefetch(faces + offset[order[i + kAheadPoints / 2]]);
            if (i + kAheadPoints / 4 < last) records(order[i + kAheadPoints / 4]);
            return;
        }
        const uint32_t v = i;
        const std::size_t end = std::min<std::size_t>(offset[v + 1] + kPrefetchEntries, total);
        for (std::size_t e = offset[v] + kPrefetchEntries; e < end; ++e) {
            if (slot && e + kPrefetchEntries < total) Prefetch(slot + faces[e + kPrefetchEntries]);
            const std::size_t a = at(faces[e]);
            Prefetch(data.centroidArea + a);
            Prefetch(data.normal + a);
        }
    };
#if defined(TORVANE_FOUR_LANES)
    // The same float steps lane by lane; lane 3 carries the area.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (uint32_t i = first; i < last; ++i) {
        if (hints) ahead(i);
        const uint32_t v = order ? order[i] : i;
        POINT_PLY& pt = pts[v];
        const __m128 p = _mm_and_ps(_mm_loadu_ps(&pt.x), xyz);
        __m128 sum = _mm_setzero_ps();
        for (uint32_t e = offset[v]; e < offset[v + 1]; ++e) {
            const std::size_t a = at(faces[e]);
            const __m128 c = _mm_loadu_ps(data.centroidArea + a);
            const __m128 area = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 m = _mm_loadu_ps(data.normal + a);
            const __m128 dm = _mm_mul_ps(_mm_sub_ps(c, p), m);
            const __m128 dot = _mm_add_ss(_mm_add_ss(dm, _mm_shuffle_ps(dm, dm, 1)), _mm_shuffle_ps(dm, dm, 2));
            const __m128 move = _mm_mul_ps(_mm_mul_ps(m, _mm_shuffle_ps(dot, dot, 0)), area);
            sum = _mm_add_ps(sum, _mm_or_ps(_mm_and_ps(move, xyz), _mm_andnot_ps(xyz, area)));
        }
        alignas(16) float s[4];
        _mm_store_ps(s, sum);
        if (s[3] != 0.0f) {
            const float inv = 1.0f / s[3];
            pt.x = inv * s[0] + pt.x;
            pt.y = inv * s[1] + pt.y;
            pt.z = inv * s[2] + pt.z;
        }
    }
#else
    for (uint32_t i = first; i < last; ++i) {
        if (hints) ahead(i);
        const uint32_t v = order ? order[i] : i;
        POINT_PLY& pt = pts[v];
        const Vector p(pt.x, pt.y, pt.z);
        Vector sum(0.0f, 0.0f, 0.0f);
        float w = 0.0f;
        for (uint32_t e = offset[v]; e < offset[v + 1]; ++e) {
            const std::size_t a = at(faces[e]);
            const float* c = data.centroidArea + a;
            const float* n = data.normal + a;
            const Vector m(n[0], n[1], n[2]);
            const Vector d = Vector(c[0], c[1], c[2]) - p;
            const Vector move = (m * (d % m)) * c[3];
            sum.x = sum.x + move.x;
            sum.y = sum.y + move.y;
            sum.z = sum.z + move.z;
            w = w + c[3];
        }
        if (w != 0.0f) {
            const float inv = 1.0f / w;
            pt.x = inv * sum.x + pt.x;
            pt.y = inv * sum.y + pt.y;
            pt.z = inv * sum.z + pt.z;
        }
    }
#endif
}

// The centroids and areas, then the moves: each face's record and each
// point's move depend on nothing another part writes, so parts on threads
// give the same floats. Face parts start at multiples of four, so the
// four-lane loop takes the same groups.
void VertexStage(const FACE_PLY* faces, uint32_t nf, POINT_PLY* pts, const AdjacencyLists& adjacency, const FacePlanes& faceData,
                 const uint32_t* slot, bool copyNormals)
{
    InParallelLight(nf, 4, [&](std::size_t first, std::size_t last) {
        CentroidsAndAreas(faces, static_cast<uint32_t>(first), static_cast<uint32_t>(last), pts, faceData, slot, copyNormals);
    }, nf);
    InParallelLight(adjacency.nPoints, 1, [&](std::size_t first, std::size_t last) {
        MovePoints(pts, static_cast<uint32_t>(first), static_cast<uint32_t>(last), adjacency.vertexFaceOffset,
                   adjacency.vertexFace, slot, faceData, slot ? nullptr : adjacency.pointOrder, AskAhead(nf));
    }, nf);
}

// The paths of the normal stage, one function each (filters/MedianPlan.h):
// each leaves the filtered normals in the face records and returns null, or
// in the normal plane and returns the slots they are stored by.

const uint32_t* NormalsGathered(MedianPlan&, CMeshAdjacent& mesh, const FacePlanes&, bool weighted)
{
    if (!FilterNormals(mesh.Lists(), static_cast<const CandidateLists*>(nullptr), mesh.pFaces, weighted))
        SetMedianPassAbandoned(true);
    return nullptr;
}

// The first pass filters each face as soon as its list is written, while
// workers write the lists of the faces after it. The workers fault in the
// planes' page faults meanwhile, all but a normal plane written at once.
const uint32_t* NormalsBuiltInRecords(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes& planes, bool weighted)
{
    std::unique_ptr<CandidateListsBuild> build = plan.TakeBuild(mesh, false);
    build->Start(nullptr, FaceRecordPlanes{{planes.normal, planes.centroidArea}, 4});
    FilterNormals(mesh.Lists(), build.get(), mesh.pFaces, weighted);
    CandidateLists lists;
    build->Finish(&lists);
    plan.KeepLists(&lists);
    return nullptr;
}

const uint32_t* NormalsBuiltBySlot(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes& planes, bool weighted)
{
    std::unique_ptr<CandidateListsBuild> build = plan.TakeBuild(mesh, true);
    build->Start(plan.Order().slot, FaceRecordPlanes{{nullptr, planes.centroidArea}, 4});
    FilterNormalsBySlot(mesh.Lists(), *build, plan.Order(), mesh.pFaces, planes.normal, weighted);
    CandidateLists lists;
    build->Finish(&lists);
    plan.KeepLists(&lists);
    return plan.Order().slot;
}

// The lists first, in slot order, then the normal stage on them, kept.
const uint32_t* NormalsBuiltInSlotOrder(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes& planes, bool weighted,
                                        bool byLevel)
{
    std::unique_ptr<CandidateListsBuild> build = plan.TakeBuild(mesh, true, true);
    build->Start(plan.Order().slot, FaceRecordPlanes{{nullptr, planes.centroidArea}, 4});
    CandidateLists lists;
    build->Finish(&lists);
    build.reset();
    // By level the lists are read in slot order, as built, in later passes
    // too; in index order they are read as the records.
    if (byLevel) {
        const MedianLevels& levels = plan.Levels(mesh, plan.FacesBySlot(mesh.Lists().nFaces));
        FilterNormalsByLevel(mesh.Lists(), lists, plan.Order(), levels, mesh.pFaces, planes.normal, weighted);
    } else {
        IndexListsByFace(&lists, plan.Order().slot);
        FilterNormalsBySlot(mesh.Lists(), lists, plan.Order(), mesh.pFaces, planes.normal, weighted);
    }
    plan.KeepLists(&lists);
    return plan.Order().slot;
}

const uint32_t* NormalsOfKeptLists(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes&, bool weighted)
{
    FilterNormals(mesh.Lists(), &plan.KeptLists(mesh, false), mesh.pFaces, weighted);
    return nullptr;
}

const uint32_t* NormalsBySlot(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes& planes, bool weighted)
{
    const CandidateLists& lists = plan.KeptLists(mesh, true);
    FilterNormalsBySlot(mesh.Lists(), lists, plan.Order(), mesh.pFaces, planes.normal, weighted);
    return plan.Order().slot;
}

const uint32_t* NormalsByLevel(MedianPlan& plan, CMeshAdjacent& mesh, const FacePlanes& planes, bool weighted)
{
    const CandidateLists& lists = plan.KeptLists(mesh, true);
    FilterNormalsByLevel(mesh.Lists(), lists, plan.Order(), plan.Levels(mesh), mesh.pFaces, planes.normal, weighted);
    return plan.Order().slot;
}

// The normal stage on the path given; the path is recorded.
const uint32_t* FilterNormalsOn(CMeshAdjacent& mesh, MedianPath path, const FacePlanes& planes, bool weighted)
{
    MedianPlan& plan = MedianPlan::Of(&mesh);
    plan.Ran(path);
    switch (path) {
    case MedianPath::Plain: MedianFilterNormalsPlain(&mesh, weighted); return nullptr;
    case MedianPath::Gather: return NormalsGathered(plan, mesh, planes, weighted);
    case MedianPath::BuildInRecords: return NormalsBuiltInRecords(plan, mesh, planes, weighted);
    case MedianPath::BuildBySlot: return NormalsBuiltBySlot(plan, mesh, planes, weighted);
    case MedianPath::BuildInSlotOrder: return NormalsBuiltInSlotOrder(plan, mesh, planes, weighted, false);
    case MedianPath::BuildByLevel: return NormalsBuiltInSlotOrder(plan, mesh, planes, weighted, true);
    case MedianPath::Kept: return NormalsOfKeptLists(plan, mesh, planes, weighted);
    case MedianPath::BySlot: return NormalsBySlot(plan, mesh, planes, weighted);
    case MedianPath::ByLevel: return NormalsByLevel(plan, mesh, planes, weighted);
    }
    return nullptr;
}

FacePlanes PlanesOf(CMeshAdjacent& mesh)
{
    return FacePlanes(MedianPlan::Of(&mesh).Planes(mesh.Lists().nFaces), mesh.Lists().nFaces);
}

} // namespace

MedianPath ChooseMedianPath(CMeshAdjacent* mesh)
{
    return MedianPlan::Of(mesh).Choose(*mesh);
}

void MedianFilter(CMeshAdjacent* mesh, bool weighted)
{
    if (!mesh->HasAdjacency()) return;
    MedianFilter(mesh, weighted, ChooseMedianPath(mesh));
}

void MedianFilter(CMeshAdjacent* mesh, bool weighted, MedianPath path)
{
    if (!mesh->HasAdjacency()) return;
    if (path == MedianPath::Plain) {
        MedianPlan::Of(mesh).Ran(path);
        MedianFilterPlain(mesh, weighted);
        return;
    }
    SetMedianPassAbandoned(false);
    const FacePlanes planes = PlanesOf(*mesh);
    const uint32_t* slot = FilterNormalsOn(*mesh, path, planes, weighted);
    if (MedianPassAbandoned()) return;
    // Normals filtered in the face records are copied beside the centroids;
    // those in the normal plane are there already, by slot. ComputeNormals
    // then replaces every face's from the moved points.
    VertexStage(mesh->pFaces, mesh->Lists().nFaces, mesh->pPoints, mesh->Lists(), planes, slot, !slot);
    mesh->ComputeNormals();
}

void MedianFilterNormals(CMeshAdjacent* mesh, bool weighted)
{
    if (!mesh->HasAdjacency()) return;
    MedianFilterNormals(mesh, weighted, ChooseMedianPath(mesh));
}

void MedianFilterNormals(CMeshAdjacent* mesh, bool weighted, MedianPath path)
{
    if (!mesh->HasAdjacency()) return;
    SetMedianPassAbandoned(false);
    const FacePlanes planes = PlanesOf(*mesh);
    const uint32_t* slot = FilterNormalsOn(*mesh, path, planes, weighted);
    if (!slot) return;
    FACE_PLY* faces = mesh->pFaces;
    InParallelLight(mesh->Lists().nFaces, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) {
            const float* m = planes.normal + 4 * std::size_t(slot[f]);
            faces[f].nx = m[0];
            faces[f].ny = m[1];
            faces[f].nz = m[2];
        }
    }, mesh->Lists().nFaces);
}
