// The median pick, by one rule on every path.
//
// MedianSelectPlain is the rule itself. MedianSelect gets the same pick
// without an arccosine per candidate: acosf never increases with its argument
// (checked over every float of [-1, 1] by the tests), so a stable sort by
// descending key is a stable sort by ascending angle wherever no two
// different keys give the same angle. That order decides the pick on one of
// three paths, chosen by the number n of distinct candidates:
//
//   n <= 16  four-lane counting: every entry's position in the stable order
//            (the weighted entries above it, the equal ones before it) for
//            all lanes at once, without a branch on the data. A regular
//            triangulation gives 12 candidates a face, most real meshes 9
//            to 20, so this path serves almost every face.
//   n <= 48  the same count in scalar code, O(n^2) with an early end; also
//            every n <= 16 where the lanes are not compiled in.
//   n > 48   an order-statistic search (nth_element) over keys packed with
//            their list position, O(n): fans and other high-valence corners.
//
// Different keys can still give one angle: acosf's result is coarser than
// its argument near the middle of its range. Only keys within kWindow of the
// pick's can share its angle; when one of them really does, the face takes
// the plain rule instead (rare: it needs two nearly equal angles at the
// middle of one face's candidates).

#include "mesh/MedianSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/CheckedAlloc.h"
#include "mesh/FourLanes.h"

namespace {

// acosf rounds its result within an ulp or so (at most 2.4e-7 in [0, pi]),
// and the true arccosines of keys d apart differ by at least d: keys this far
// apart never give one angle.
const float kWindow = 1.0f / 65536.0f;

float Angle(float key)
{
    return key == kNaNKey ? std::nanf("") : std::acos(key);
}

// Ascending, NaN after every number and equal to NaN.
bool AngleBefore(float a, float b)
{
    if (b != b) return a == a;
    return a < b;
}

std::size_t Weight(std::size_t i, std::size_t doubled)
{
    return i < doubled ? 2 : 1;
}

// The distinct candidate whose entries cover position mid of the stable order
// by descending key. Keys equal as floats (-0 and +0 too) tie.
std::size_t CountingPick(const float* key, std::size_t n, std::size_t doubled)
{
    const std::size_t mid = (n + doubled) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const float k = key[i];
        std::size_t pos = 0;
        for (std::size_t q = 0; q < i; ++q) pos += Weight(q, doubled) * (key[q] >= k);
        for (std::size_t q = i + 1; q < n; ++q) pos += Weight(q, doubled) * (key[q] > k);
        if (pos <= mid && mid < pos + Weight(i, doubled)) return i;
    }
    return 0;  // not reached: the entries cover every position
}

// Bits of a key that order like the key, descending, with -0 taken as +0.
uint32_t DescendingBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    if (bits == 0x80000000u) bits = 0;
    const uint32_t ascending = bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
    return ~ascending;
}

std::size_t OrderPick(const float* key, std::size_t n, std::size_t doubled, MedianScratch* scratch)
{
    const std::size_t total = n + doubled;
    if (scratch->capacity < total) {
        std::free(scratch->packed);
        scratch->capacity = total + total / 2;
        scratch->packed = static_cast<uint64_t*>(MeshMalloc(scratch->capacity, sizeof(uint64_t), "(CMeshAdjacent)"));
    }
    // Every entry, the doubled ones twice, with its list position below the
    // key: one total order, the stable one.
    uint64_t* const packed = scratch->packed;
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t high = uint64_t(DescendingBits(key[i])) << 32;
        packed[p] = high | p;
        ++p;
        if (i < doubled) {
            packed[p] = high | p;
            ++p;
        }
    }
    uint64_t* const mid = packed + total / 2;
    std::nth_element(packed, mid, packed + total);
    const std::size_t position = static_cast<std::size_t>(*mid & 0xFFFFFFFFu);
    return position < 2 * doubled ? position / 2 : position - doubled;
}

#if defined(TORVANE_FOUR_LANES)
// CountingPick for R groups of four lanes. Lane i's position adds, for every
// other entry q, q's weight when q's key is above i's, or equal and q comes
// first. Each group of keys is compared in its four rotations; within one
// group, rotation r puts an earlier entry in the lanes of E[r]. Padding
// lanes weigh 0: they count for nothing and never cover a position.
template <int R>
std::size_t LanesPick(float* key, std::size_t n, std::size_t doubled)
{
    for (std::size_t p = n; p < 4 * std::size_t(R); ++p) key[p] = kNaNKey;
    const __m128i earlier[4] = {_mm_setzero_si128(), _mm_setr_epi32(0, 0, 0, -1), _mm_setr_epi32(0, 0, -1, -1),
                                _mm_setr_epi32(0, -1, -1, -1)};
    const __m128i nV = _mm_set1_epi32(static_cast<int32_t>(n));
    const __m128i doubledV = _mm_set1_epi32(static_cast<int32_t>(doubled));
    __m128 k[R];
    __m128i w[R], pos[R];
    for (int g = 0; g < R; ++g) {
        k[g] = _mm_loadu_ps(key + 4 * g);
        const __m128i idx = _mm_setr_epi32(4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3);
        w[g] = _mm_sub_epi32(_mm_sub_epi32(_mm_setzero_si128(), _mm_cmpgt_epi32(nV, idx)), _mm_cmpgt_epi32(doubledV, idx));
        pos[g] = _mm_setzero_si128();
    }
    auto add = [&](int g, __m128 b, __m128i wb, int r) {
        for (int G = 0; G < R; ++G) {
            __m128i m;
            if (g < G) {
                m = _mm_castps_si128(_mm_cmple_ps(k[G], b));
            } else if (g > G) {
                m = _mm_castps_si128(_mm_cmplt_ps(k[G], b));
            } else {
                if (r == 0) continue;
                const __m128i ge = _mm_castps_si128(_mm_cmple_ps(k[G], b));
                const __m128i gt = _mm_castps_si128(_mm_cmplt_ps(k[G], b));
                m = _mm_or_si128(_mm_and_si128(earlier[r], ge), _mm_andnot_si128(earlier[r], gt));
            }
            pos[G] = _mm_add_epi32(pos[G], _mm_and_si128(m, wb));
        }
    };
    for (int g = 0; g < R; ++g) {
        const __m128 b = k[g];
        const __m128i wb = w[g];
        add(g, b, wb, 0);
        add(g, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 2, 1)), _mm_shuffle_epi32(wb, _MM_SHUFFLE(0, 3, 2, 1)), 1);
        add(g, _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2)), _mm_shuffle_epi32(wb, _MM_SHUFFLE(1, 0, 3, 2)), 2);
        add(g, _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 1, 0, 3)), _mm_shuffle_epi32(wb, _MM_SHUFFLE(2, 1, 0, 3)), 3);
    }
    const __m128i midV = _mm_set1_epi32(static_cast<int32_t>((n + doubled) / 2));
    const __m128i midPlusOne = _mm_add_epi32(midV, _mm_set1_epi32(1));
    unsigned mask = 0;
    for (int G = 0; G < R; ++G) {
        const __m128i covers = _mm_and_si128(_mm_cmpgt_epi32(midPlusOne, pos[G]),
                                             _mm_cmpgt_epi32(_mm_add_epi32(pos[G], w[G]), midV));
        mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(covers))) << (4 * G);
    }
    return std::size_t(__builtin_ctz(mask | (1u << 16)) & 15);  // one lane covers mid; 0 if none did
}
#endif

std::size_t KeyPick(float* key, std::size_t n, std::size_t doubled, MedianScratch* scratch)
{
#if defined(TORVANE_FOUR_LANES)
    switch ((n + 3) / 4) {
    case 1: return LanesPick<1>(key, n, doubled);
    case 2: return LanesPick<2>(key, n, doubled);
    case 3: return LanesPick<3>(key, n, doubled);
    case 4: return LanesPick<4>(key, n, doubled);
    default: break;
    }
#endif
    if (n <= kMedianCountingMax) return CountingPick(key, n, doubled);
    return OrderPick(key, n, doubled, scratch);
}

// Whether a key other than k gives the same angle as k.
bool AngleSharedWithOtherKey(const float* key, std::size_t n, float k)
{
    bool near = false;
    for (std::size_t q = 0; q < n; ++q) {
        const float d = key[q] - k;
        near |= (d != 0.0f) & (d < kWindow) & (d > -kWindow);
    }
    if (!near) return false;
    const float angle = Angle(k);
    for (std::size_t q = 0; q < n; ++q)
        if (key[q] != k && Angle(key[q]) == angle) return true;
    return false;
}

} // namespace

std::size_t MedianSelectPlain(const float* key, std::size_t n, std::size_t doubled)
{
    struct Entry {
        float angle;
        std::size_t candidate;
    };
    std::vector<Entry> list;
    for (std::size_t i = 0; i < n; ++i) {
        const Entry e = {Angle(key[i]), i};
        list.push_back(e);
        if (i < doubled) list.push_back(e);
    }
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return AngleBefore(a.angle, b.angle); });
    return list[list.size() / 2].candidate;
}

MedianScratch::~MedianScratch()
{
    std::free(packed);
}

std::size_t MedianSelect(float* key, std::size_t n, std::size_t doubled, MedianScratch* scratch)
{
    if (n <= 1) return 0;
    const std::size_t at = KeyPick(key, n, doubled, scratch);
    if (AngleSharedWithOtherKey(key, n, key[at])) return MedianSelectPlain(key, n, doubled);
    return at;
}
