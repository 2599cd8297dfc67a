// Mesh median filter of face normals: every face takes the normal of the
// neighbour whose angle to its own is the median of the neighbours' angles,
// then every vertex moves towards the planes of its faces, weighted by area.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/CheckedAlloc.h"
#include "mesh/FourLanes.h"
#include "mesh/MeshAdjacent.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

// The key of a candidate in an order by ascending angle is its dot product
// with the face's normal, clamped to [-1, 1], in descending order: the angle
// is acosf of the clamped dot and acosf never increases, so any order by
// descending key is a valid order by angle (equal keys give equal angles, and
// -0 equals +0 as acosf sees them). This spares one arccosine per candidate.
// A NaN dot takes the float just below -1, so that it orders after every
// number, and NaNs tie with each other.
const float kNaNKey = -1.00000012f;
const float kPadKey = -INFINITY;  // below every key, so padding counts for none

inline float AngleKey(float dot)
{
    if (dot != dot) return kNaNKey;
    return dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
}

// Candidate keys and their faces, the keys padded to whole groups of four.
struct Candidates {
    float* key = nullptr;
    uint32_t* face = nullptr;
    uint64_t* packed = nullptr;  // for large neighbourhoods only
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::size_t packedCapacity = 0;

    void Reserve(std::size_t need)
    {
        need += 3;
        if (need <= capacity) return;
        std::size_t grown = capacity * 2 + 64;
        if (grown < need) grown = need;
        key = static_cast<float*>(MeshRealloc(key, grown, sizeof(float), kContext));
        face = static_cast<uint32_t*>(MeshRealloc(face, grown, sizeof(uint32_t), kContext));
        capacity = grown;
    }
    // The keys of every candidate's face normal against normal n, and
    // padding keys up to the next group of four.
    void ComputeKeys(const FACE_PLY* faces, const Vector& n)
    {
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        for (std::size_t p = size; p < padded; ++p) face[p] = face[0];
        std::size_t q = 0;
#if defined(__SSE2__)
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
        const __m128 plusOne = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        const __m128 nanKey = _mm_set1_ps(kNaNKey);
        for (; q < padded; q += 4) {
            // Each load takes the record's padding after nz along; it ends
            // up in mw, which is not used.
            __m128 mx = _mm_loadu_ps(&faces[face[q]].nx);
            __m128 my = _mm_loadu_ps(&faces[face[q + 1]].nx);
            __m128 mz = _mm_loadu_ps(&faces[face[q + 2]].nx);
            __m128 mw = _mm_loadu_ps(&faces[face[q + 3]].nx);
            _MM_TRANSPOSE4_PS(mx, my, mz, mw);
            // n % m in the same float steps as Vector's.
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, mx), _mm_mul_ps(ny, my)), _mm_mul_ps(nz, mz));
            // max and min give their second operand when one is NaN: the
            // first max keeps a NaN, the second replaces it; no number is
            // below -1 by then.
            const __m128 low = _mm_max_ps(_mm_max_ps(minusOne, dot), nanKey);
            _mm_storeu_ps(key + q, _mm_min_ps(low, plusOne));
        }
#endif
        for (; q < size; ++q) {
            const FACE_PLY& g = faces[face[q]];
            key[q] = AngleKey(n % Vector(g.nx, g.ny, g.nz));
        }
    }
    void Free()
    {
        std::free(key);
        std::free(face);
        std::free(packed);
    }

    // The position of a candidate that some order by descending key puts at
    // size / 2: at most size / 2 keys above it, more than size / 2 from its
    // own up. Counting beats a selection algorithm at the dozen or so
    // candidates of a face, and needs no swaps; large neighbourhoods take
    // nth_element. The first `distinct` entries hold every candidate once; the
    // rest repeat some of them. A repeat counts in the order like any entry
    // but needs no lane of its own: its key and count equal those of its
    // first entry, which comes before it and is found first.
    std::size_t Median(std::size_t distinct)
    {
        const std::size_t n = size;
        const std::size_t mid = n / 2;
        if (n > 48) return LargeMedian();
        const std::size_t padded = (n + 3) & ~std::size_t(3);
        for (std::size_t p = n; p < padded; ++p) key[p] = kPadKey;
#if defined(__SSE2__)
        switch ((distinct + 3) / 4) {
        case 1: return SmallMedian<1>(0);
        case 2: return SmallMedian<2>(0);
        case 3: return SmallMedian<3>(0);
        case 4: return SmallMedian<4>(0);
        default: break;
        }
#endif
        for (std::size_t i = 0; i < n; ++i) {
            const float k = key[i];
            std::size_t above = 0, from = 0;
            for (std::size_t q = 0; q < n; ++q) {
                above += key[q] > k;
                from += key[q] >= k;
            }
            if (above <= mid && mid < from) return i;
        }
        return 0;  // not reached: some key always stands at the middle
    }

    // Median over the entries with the first `repeats` (at most 4) counted
    // twice; needs size <= 16.
    std::size_t MedianRepeatingFirst(std::size_t repeats)
    {
#if defined(__SSE2__)
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        for (std::size_t p = size; p < padded; ++p) key[p] = kPadKey;
        switch ((size + 3) / 4) {
        case 1: return SmallMedian<1>(repeats);
        case 2: return SmallMedian<2>(repeats);
        case 3: return SmallMedian<3>(repeats);
        default: return SmallMedian<4>(repeats);
        }
#else
        for (std::size_t e = 0; e < repeats; ++e) face[size + e] = face[e];
        for (std::size_t e = 0; e < repeats; ++e) key[size + e] = key[e];
        const std::size_t distinct = size;
        size += repeats;
        const std::size_t at = Median(distinct);
        size = distinct;
        return at;
#endif
    }

#if defined(__SSE2__)
    // Up to 16 distinct candidates: every one's count of keys above its own,
    // at once in R registers of four, with no branch on the data. The keys
    // above the one at position mid of a sorted order number at most mid,
    // those above any later key more: so the candidates with the largest
    // count not above mid hold exactly that key. A padding lane counts every
    // real key above it, more than mid, and never qualifies.
    //
    // The first `repeats` entries (at most 4) count twice in the order, as if
    // repeated at the end.
    template <int R>
    std::size_t SmallMedian(std::size_t repeats) const
    {
        // Named registers rather than arrays, so that they stay in registers.
        const __m128 k0 = _mm_loadu_ps(key);
        const __m128 k1 = R > 1 ? _mm_loadu_ps(key + 4) : _mm_setzero_ps();
        const __m128 k2 = R > 2 ? _mm_loadu_ps(key + 8) : _mm_setzero_ps();
        const __m128 k3 = R > 3 ? _mm_loadu_ps(key + 12) : _mm_setzero_ps();
        __m128i b0 = _mm_setzero_si128(), b1 = b0, b2 = b0, b3 = b0;
        auto count = [&](__m128 b) {
            b0 = _mm_sub_epi32(b0, _mm_castps_si128(_mm_cmplt_ps(k0, b)));
            if (R > 1) b1 = _mm_sub_epi32(b1, _mm_castps_si128(_mm_cmplt_ps(k1, b)));
            if (R > 2) b2 = _mm_sub_epi32(b2, _mm_castps_si128(_mm_cmplt_ps(k2, b)));
            if (R > 3) b3 = _mm_sub_epi32(b3, _mm_castps_si128(_mm_cmplt_ps(k3, b)));
        };
        // Every key against every lane: each group of four in its four
        // rotations. A padding key is above no key and counts for none.
        const std::size_t groups = (size + 3) / 4;
        for (std::size_t g = 0; g < groups; ++g) {
            const __m128 b = _mm_loadu_ps(key + 4 * g);
            count(b);
            count(_mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 2, 1)));
            count(_mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)));
            count(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 1, 0, 3)));
        }
        if (repeats > 0) count(_mm_shuffle_ps(k0, k0, _MM_SHUFFLE(0, 0, 0, 0)));
        if (repeats > 1) count(_mm_shuffle_ps(k0, k0, _MM_SHUFFLE(1, 1, 1, 1)));
        if (repeats > 2) count(_mm_shuffle_ps(k0, k0, _MM_SHUFFLE(2, 2, 2, 2)));
        if (repeats > 3) count(_mm_shuffle_ps(k0, k0, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128i midPlusOne = _mm_set1_epi32(static_cast<int32_t>((size + repeats) / 2) + 1);
        const __m128i none = _mm_set1_epi32(-1);
        // Counts past the middle become -1; then the largest count left.
        auto keep = [&](__m128i c) {
            const __m128i fits = _mm_cmpgt_epi32(midPlusOne, c);
            return _mm_or_si128(_mm_and_si128(fits, c), _mm_andnot_si128(fits, none));
        };
        auto larger = [](__m128i x, __m128i y) {
            const __m128i more = _mm_cmpgt_epi32(x, y);
            return _mm_or_si128(_mm_and_si128(more, x), _mm_andnot_si128(more, y));
        };
        b0 = keep(b0);
        __m128i best = b0;
        if (R > 1) best = larger(b1 = keep(b1), best);
        if (R > 2) best = larger(b2 = keep(b2), best);
        if (R > 3) best = larger(b3 = keep(b3), best);
        best = larger(_mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)), best);
        best = larger(_mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)), best);
        auto lanes = [&best](__m128i c) {
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c, best))));
        };
        // Every lane's verdict in one mask: which group holds the first
        // qualifying lane is unpredictable, so no branch on it.
        unsigned mask = lanes(b0);
        if (R > 1) mask |= lanes(b1) << 4;
        if (R > 2) mask |= lanes(b2) << 8;
        if (R > 3) mask |= lanes(b3) << 12;
        return std::size_t(__builtin_ctz(mask | 0x10000u) & 15);  // never empty; 0 if it were
    }
#endif

    std::size_t LargeMedian()
    {
        if (packedCapacity < size) {
            std::free(packed);
            packed = static_cast<uint64_t*>(MeshMalloc(capacity, sizeof(uint64_t), kContext));
            packedCapacity = capacity;
        }
        // Descending key in the high half, as bits that order like the
        // reversed floats (no NaN is left), position low.
        for (std::size_t i = 0; i < size; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &key[i], sizeof bits);
            const uint32_t ascending = bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
            packed[i] = (uint64_t(~ascending) << 32) | i;
        }
        uint64_t* mid = packed + size / 2;
        std::nth_element(packed, mid, packed + size);
        return static_cast<std::size_t>(*mid & 0xFFFFFFFFu);
    }
};

// The normal stage: every face with edge neighbours takes the normal at
// position N / 2 of its candidates, stored at once so that later faces see it.
void FilterNormals(const AdjacencyLists& adjacency, const CandidateLists& lists, FACE_PLY* faces, bool weighted)
{
    const uint32_t nf = adjacency.nFaces;
    Candidates cand;
    cand.Reserve(64);
    for (uint32_t j = 0; j < nf; ++j) {
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.empty()) continue;
        FACE_PLY& own = faces[j];
        // The weighted variant counts the edge neighbours, which lead the
        // list, twice: up to four of them from the first group of lanes, more
        // as entries repeated at the end.
        cand.Reserve(std::size_t(lists.Count(j)) + 7 + edges.size());
        cand.size = lists.Unpack(j, cand.face);
        const std::size_t distinct = cand.size;
        const bool fromLanes = weighted && edges.size() <= 4 && distinct <= 16;
        if (weighted && !fromLanes) {
            for (uint32_t e = 0; e < edges.size(); ++e) cand.face[cand.size++] = cand.face[e];
        }
        cand.ComputeKeys(faces, Vector(own.nx, own.ny, own.nz));
        const std::size_t at = fromLanes ? cand.MedianRepeatingFirst(edges.size()) : cand.Median(distinct);
        const FACE_PLY& chosen = faces[cand.face[at]];
        const float x = chosen.nx, y = chosen.ny, z = chosen.nz;
        own.nx = x;
        own.ny = y;
        own.nz = z;
    }
    cand.Free();
}

// Every face's centroid and area from the positions as they are: four floats
// a face (x, y, z, area), in the same float steps as Vector's.
void CentroidsAndAreas(const FACE_PLY* faces, uint32_t nf, const POINT_PLY* pts, float* out)
{
    uint32_t j = 0;
#if defined(__SSE2__)
    // Four faces at a time, lane by lane: the root and the divisions by three
    // take four lanes as cheaply as one.
    const __m128 three = _mm_set1_ps(3.0f), half = _mm_set1_ps(0.5f);
    for (; j + 4 <= nf; j += 4) {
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
        _mm_storeu_ps(out + 4 * std::size_t(j), cx);
        _mm_storeu_ps(out + 4 * std::size_t(j + 1), cy);
        _mm_storeu_ps(out + 4 * std::size_t(j + 2), cz);
        _mm_storeu_ps(out + 4 * std::size_t(j + 3), area);
    }
#endif
    for (; j < nf; ++j) {
        const uint32_t* idx = faces[j].pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
        const Vector centroid = ((p + q) + r) / 3.0f;
        float* o = out + 4 * std::size_t(j);
        o[0] = centroid.x;
        o[1] = centroid.y;
        o[2] = centroid.z;
        o[3] = ((q - p) ^ (r - p)).length() / 2.0f;
    }
}

// Every point moves by the area-weighted mean of its moves towards the planes
// of its faces (through their centroids, along their filtered normals), if
// its faces have any area. Each point sums over its own face list (faces
// ascending, once per naming slot) in a register, and only its own position
// enters, so moving it at once leaves the others' sums as they were.
void MovePoints(POINT_PLY* pts, const AdjacencyLists& lists, const float* faceData, const FACE_PLY* faces)
{
    const uint32_t np = lists.nPoints;
#if defined(__SSE2__)
    // The same float steps lane by lane; lane 3 carries the area.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (uint32_t v = 0; v < np; ++v) {
        POINT_PLY& pt = pts[v];
        const __m128 p = _mm_and_ps(_mm_loadu_ps(&pt.x), xyz);
        __m128 sum = _mm_setzero_ps();
        for (uint32_t f : lists.VertexFaces(v)) {
            const __m128 c = _mm_loadu_ps(faceData + 4 * std::size_t(f));
            const __m128 area = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
            // The fourth float read is the record's padding, masked off.
            const __m128 m = _mm_and_ps(_mm_loadu_ps(&faces[f].nx), xyz);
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
    for (uint32_t v = 0; v < np; ++v) {
        POINT_PLY& pt = pts[v];
        const Vector p(pt.x, pt.y, pt.z);
        Vector sum(0.0f, 0.0f, 0.0f);
        float w = 0.0f;
        for (uint32_t f : lists.VertexFaces(v)) {
            const float* c = faceData + 4 * std::size_t(f);
            const Vector m(faces[f].nx, faces[f].ny, faces[f].nz);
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

} // namespace

void CMeshAdjacent::MedianFilterNormals(bool weighted)
{
    if (!HasAdjacency()) return;
    FilterNormals(adjacency, MedianCandidateLists(), pFaces, weighted);
}

void CMeshAdjacent::MedianFilter(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    // The filtered normals live in the face records until ComputeNormals
    // replaces them from the moved points.
    FilterNormals(adjacency, MedianCandidateLists(), pFaces, weighted);
    float* faceData = MedianScratch();
    CentroidsAndAreas(pFaces, nf, pPoints, faceData);
    MovePoints(pPoints, adjacency, faceData, pFaces);
    ComputeNormals();
}

int CMeshAdjacent::compare(const void* a, const void* b)
{
    const float x = static_cast<const s_THETA*>(a)->fTheta;
    const float y = static_cast<const s_THETA*>(b)->fTheta;
    const bool xn = std::isnan(x), yn = std::isnan(y);
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}
