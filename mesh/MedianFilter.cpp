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
    // The keys of every candidate against normal n, and padding keys up to
    // the next group of four. normals holds three floats per face and one
    // more after the last, so that every face's three load as four.
    void ComputeKeys(const float* normals, const Vector& n)
    {
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        for (std::size_t p = size; p < padded; ++p) face[p] = face[0];
        std::size_t q = 0;
#if defined(__SSE2__)
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
        const __m128 plusOne = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        const __m128 nanKey = _mm_set1_ps(kNaNKey);
        for (; q < padded; q += 4) {
            __m128 mx = _mm_loadu_ps(normals + 3 * std::size_t(face[q]));
            __m128 my = _mm_loadu_ps(normals + 3 * std::size_t(face[q + 1]));
            __m128 mz = _mm_loadu_ps(normals + 3 * std::size_t(face[q + 2]));
            __m128 mw = _mm_loadu_ps(normals + 3 * std::size_t(face[q + 3]));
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
            const float* g = normals + 3 * std::size_t(face[q]);
            key[q] = AngleKey(n % Vector(g[0], g[1], g[2]));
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
        case 1: return SmallMedian<1>();
        case 2: return SmallMedian<2>();
        case 3: return SmallMedian<3>();
        case 4: return SmallMedian<4>();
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

#if defined(__SSE2__)
    // Up to 16 distinct candidates: every one's count of keys above its own,
    // at once in R registers of four, with no branch on the data. The keys
    // above the one at position mid of a sorted order number at most mid,
    // those above any later key more: so the candidates with the largest
    // count not above mid hold exactly that key. A padding lane counts every
    // real key above it, more than mid, and never qualifies.
    template <int R>
    std::size_t SmallMedian() const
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
        const __m128i midPlusOne = _mm_set1_epi32(static_cast<int32_t>(size / 2) + 1);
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

// The face normals packed three floats a face, and one float more so that
// the last face's three load as four.
float* PackNormals(const FACE_PLY* faces, uint32_t nf)
{
    float* normals = static_cast<float*>(MeshMalloc(std::size_t(nf) * 3 + 1, sizeof(float), kContext));
    for (uint32_t f = 0; f < nf; ++f) {
        normals[3 * std::size_t(f)] = faces[f].nx;
        normals[3 * std::size_t(f) + 1] = faces[f].ny;
        normals[3 * std::size_t(f) + 2] = faces[f].nz;
    }
    normals[3 * std::size_t(nf)] = 0.0f;
    return normals;
}

// The normal stage over the packed normals: every face with edge neighbours
// takes the normal at position N / 2 of its candidates, stored at once so that
// later faces see it.
void FilterNormals(const AdjacencyLists& adjacency, const CandidateLists& lists, float* normals, bool weighted)
{
    const uint32_t nf = adjacency.nFaces;
    Candidates cand;
    cand.Reserve(64);
    for (uint32_t j = 0; j < nf; ++j) {
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.empty()) continue;
        float* own = normals + 3 * std::size_t(j);
        // The corner faces, then for the weighted variant the second entry of
        // each edge neighbour (they are among the corner faces already). Only
        // the order of the entries differs from listing the edge neighbours
        // first, and the median does not depend on it.
        cand.Reserve(std::size_t(lists.Count(j)) + edges.size());
        cand.size = lists.Unpack(j, cand.face);
        const std::size_t distinct = cand.size;
        if (weighted) {
            for (uint32_t f : edges) cand.face[cand.size++] = f;
        }
        cand.ComputeKeys(normals, Vector(own[0], own[1], own[2]));
        const float* chosen = normals + 3 * std::size_t(cand.face[cand.Median(distinct)]);
        const float x = chosen[0], y = chosen[1], z = chosen[2];
        own[0] = x;
        own[1] = y;
        own[2] = z;
    }
    cand.Free();
}

// Per vertex: the area-weighted sum of its moves towards the planes of its
// faces (x, y, z), then the sum of their areas, from the positions as they
// are and each face's filtered normal. Faces ascending and once per naming
// slot, the order of the vertex's face list, so every sum is the same as
// summing over that list. sums holds four zeroed floats per point.
void SumMoves(const FACE_PLY* faces, uint32_t nf, const POINT_PLY* pts, const float* normals, float* sums)
{
#if defined(__SSE2__)
    // The same float steps lane by lane; lane 3 of a position is masked off.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 three = _mm_set1_ps(3.0f), half = _mm_set1_ps(0.5f);
    for (uint32_t j = 0; j < nf; ++j) {
        const FACE_PLY& face = faces[j];
        const uint32_t* idx = face.pVertex;
        const __m128 p = _mm_and_ps(_mm_loadu_ps(&pts[idx[0]].x), xyz);
        const __m128 q = _mm_and_ps(_mm_loadu_ps(&pts[idx[1]].x), xyz);
        const __m128 r = _mm_and_ps(_mm_loadu_ps(&pts[idx[2]].x), xyz);
        const __m128 centroid = _mm_div_ps(_mm_add_ps(_mm_add_ps(p, q), r), three);
        const __m128 a = _mm_sub_ps(q, p), b = _mm_sub_ps(r, p);
        const __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)), b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)), b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 cross = _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(a2, b1));
        const __m128 c2 = _mm_mul_ps(cross, cross);
        const __m128 len2 = _mm_add_ss(_mm_add_ss(c2, _mm_shuffle_ps(c2, c2, 1)), _mm_shuffle_ps(c2, c2, 2));
        // Halving is exact either way, so the product equals the quotient.
        const __m128 halved = _mm_mul_ss(_mm_sqrt_ss(len2), half);
        const __m128 area = _mm_shuffle_ps(halved, halved, 0);
        // The fourth float read belongs to the next face and is masked off.
        const __m128 m = _mm_and_ps(_mm_loadu_ps(normals + 3 * std::size_t(j)), xyz);
        // (move x, y, z, area): the area goes to lane 3 through the mask.
        const __m128 areaLane = _mm_andnot_ps(xyz, area);
        for (int k = 0; k < face.nVertex; ++k) {
            float* sum = sums + 4 * std::size_t(idx[k]);
            const __m128 d = _mm_sub_ps(centroid, _mm_loadu_ps(&pts[idx[k]].x));
            const __m128 dm = _mm_mul_ps(d, m);
            const __m128 dot = _mm_add_ss(_mm_add_ss(dm, _mm_shuffle_ps(dm, dm, 1)), _mm_shuffle_ps(dm, dm, 2));
            const __m128 move = _mm_mul_ps(_mm_mul_ps(m, _mm_shuffle_ps(dot, dot, 0)), area);
            const __m128 add = _mm_or_ps(_mm_and_ps(move, xyz), areaLane);
            _mm_store_ps(sum, _mm_add_ps(_mm_load_ps(sum), add));
        }
    }
#else
    for (uint32_t j = 0; j < nf; ++j) {
        const FACE_PLY& face = faces[j];
        const uint32_t* idx = face.pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
        const Vector centroid = ((p + q) + r) / 3.0f;
        const float area = ((q - p) ^ (r - p)).length() / 2.0f;
        const float* n = normals + 3 * std::size_t(j);
        const Vector m(n[0], n[1], n[2]);
        for (int k = 0; k < face.nVertex; ++k) {
            const POINT_PLY& pt = pts[idx[k]];
            float* sum = sums + 4 * std::size_t(idx[k]);
            const Vector d = centroid - Vector(pt.x, pt.y, pt.z);
            const Vector move = (m * (d % m)) * area;
            sum[0] = sum[0] + move.x;
            sum[1] = sum[1] + move.y;
            sum[2] = sum[2] + move.z;
            sum[3] = sum[3] + area;
        }
    }
#endif
}

} // namespace

void CMeshAdjacent::MedianFilterNormals(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    const CandidateLists& lists = MedianCandidateLists();
    float* normals = PackNormals(pFaces, nf);
    FilterNormals(adjacency, lists, normals, weighted);
    for (uint32_t f = 0; f < nf; ++f) {
        pFaces[f].nx = normals[3 * std::size_t(f)];
        pFaces[f].ny = normals[3 * std::size_t(f) + 1];
        pFaces[f].nz = normals[3 * std::size_t(f) + 2];
    }
    std::free(normals);
}

void CMeshAdjacent::MedianFilter(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    const uint32_t np = adjacency.nPoints;
    POINT_PLY* const pts = pPoints;
    const CandidateLists& lists = MedianCandidateLists();
    float* normals = PackNormals(pFaces, nf);
    FilterNormals(adjacency, lists, normals, weighted);
    // Points move only after every sum is made, so all of them use the
    // start-of-pass positions.
    float* sums = static_cast<float*>(MeshCalloc(std::size_t(np) * 4, sizeof(float), kContext));
    SumMoves(pFaces, nf, pts, normals, sums);
    std::free(normals);

    for (uint32_t v = 0; v < np; ++v) {
        const float* sum = sums + 4 * std::size_t(v);
        const float w = sum[3];
        if (w != 0.0f) {
            POINT_PLY& pt = pts[v];
            const float inv = 1.0f / w;
            pt.x = inv * sum[0] + pt.x;
            pt.y = inv * sum[1] + pt.y;
            pt.z = inv * sum[2] + pt.z;
        }
    }
    std::free(sums);

    // Replaces every face normal, so the filtered ones never go back to the
    // face records.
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
