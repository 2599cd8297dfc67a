// The median pick, by one rule on every path.
//
// MedianSelectPlain is the rule itself. MedianSelect gets the same pick
// without an arccosine per candidate: acosf never increases with its argument
// (checked over every float of [-1, 1] by the tests), so a stable sort by
// descending key is a stable sort by ascending angle wherever no two
// different keys give the same angle. That order decides the pick on one of
// three paths, chosen by the number n of distinct candidates:
//
//   n <= 32  four-lane counting: every entry's position in the stable order
//            (the weighted entries above it, the equal ones before it) for
//            all lanes at once, without a branch on the data. A regular
//            triangulation gives 12 candidates a face, most real meshes 9
//            to 20 and some corners more, so this path serves almost every
//            face. Where the processor has eight lanes (support/EightLanes.h)
//            the same count runs against groups of eight: integer counts,
//            so the same pick.
//   n <= 48  the same count in scalar code, O(n^2) with an early end; also
//            every n <= 32 where the lanes are not compiled in.
//   n > 48   an order-statistic search (nth_element) over keys packed with
//            their list position, O(n): fans and other high-valence corners.
//
// Different keys can still give one angle: acosf's result is coarser than
// its argument away from +-1. Only keys very close to the pick's can share
// its angle (MedianKeysMayTie, which a distance window screens first); when
// one of them really does, the face takes the plain rule instead (rare: it
// needs two nearly equal angles at the middle of one face's candidates).

#include "filters/MedianSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/MeshAdjacent.h"
#include "support/CheckedAlloc.h"
#include "support/EightLanes.h"
#include "support/FourLanes.h"

namespace {

// acosf rounds its result within an ulp or so, so two keys a and b give one
// angle only where their true arccosines lie within two ulps of the larger,
// theta. Between them acos falls at least 1 / sqrt(1 - m^2) times as fast as
// its argument, m the smaller magnitude when a and b share a sign, else 0.
// Where both are positive, theta <= (pi / 2) sqrt(1 - m), so one angle needs
// |a - b| <= pi 2^-23 sqrt(2) (1 - m); elsewhere theta <= pi, so it needs
// (a - b)^2 <= (2 ulp(pi))^2 (1 - m) (1 + m). Both constants leave a margin of
// eight over the rounding of acosf and of the test.
const float kTieNear = 4.5e-6f;  // both keys positive, times (1 - m)
const float kTieFar = 4e-6f;     // otherwise, times sqrt(1 - m^2)
const float kTieWindowNear = kTieNear * 1.001f;
const float kTieWindowFar = kTieFar * 1.001f;

float Angle(float key)
{
    return key == kNaNKey ? std::nanf("") : std::acos(key);
}

// The filter's one order of angles: CMeshAdjacent::compare's (ascending,
// NaN after every number and equal to NaN).
bool AngleBefore(float a, float b)
{
    CMeshAdjacent::s_THETA x, y;
    x.fTheta = a;
    y.fTheta = b;
    return CMeshAdjacent::compare(&x, &y) < 0;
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
// Keys as signed integers in the same order, -0 and +0 equal: the count
// below needs "at least" as well as "above", and k >= j is k > j - 1 there.
inline __m128i OrderedInts(__m128 key)
{
    const __m128i bits = _mm_castps_si128(key);
    const __m128i sign = _mm_srai_epi32(bits, 31);
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    return _mm_sub_epi32(_mm_xor_si128(magnitude, sign), sign);
}

// CountingPick in lanes, for the R groups of four entries from group Base on,
// against all `Groups` groups of the list. Lane i's position adds, for every
// other entry q, q's weight when q's key is above i's, or equal and q comes
// first. Each entry q is broadcast and compared with every target group at
// once: for q after lane i, "above" is one comparison; for q before it,
// "at least" is one minus "below", the ones counted up front; within q's own
// group the lanes after q take their key minus one. Padding keys are the
// lowest and come last, so they are never above a real lane. Every register
// is named and every branch on the layout decided at compile time, so that
// the whole count stays in registers.
template <int R, int Base, int Groups>
struct Lanes {
    __m128i k0, k1, k2, k3;
    __m128i p0, p1, p2, p3;

    // Lanes after lane l, -1 each.
    static __m128i After(int l)
    {
        return l == 0 ? _mm_setr_epi32(0, -1, -1, -1) : l == 1 ? _mm_setr_epi32(0, 0, -1, -1) : _mm_setr_epi32(0, 0, 0, -1);
    }
    // Entry q (lane l of group g, broadcast in b) against target group G.
    template <int G, int g, int l>
    static __m128i Step(__m128i p, __m128i kG, __m128i b, bool twice)
    {
        if constexpr (g < G) {
            const __m128i below = _mm_cmpgt_epi32(kG, b);
            p = _mm_add_epi32(p, below);
            return twice ? _mm_add_epi32(p, below) : p;
        } else {
            __m128i threshold = kG;
            if constexpr (g == G && l < 3) threshold = _mm_add_epi32(kG, After(l));
            const __m128i above = _mm_cmpgt_epi32(b, threshold);
            p = _mm_sub_epi32(p, above);
            return twice ? _mm_sub_epi32(p, above) : p;
        }
    }
    template <int g, int l>
    void Entry(__m128i source, std::size_t doubled)
    {
        const __m128i b = _mm_shuffle_epi32(source, _MM_SHUFFLE(l, l, l, l));
        const bool twice = 4 * g + l < static_cast<int>(doubled);
        p0 = Step<Base, g, l>(p0, k0, b, twice);
        if constexpr (R > 1) p1 = Step<Base + 1, g, l>(p1, k1, b, twice);
        if constexpr (R > 2) p2 = Step<Base + 2, g, l>(p2, k2, b, twice);
        if constexpr (R > 3) p3 = Step<Base + 3, g, l>(p3, k3, b, twice);
    }
    template <int g>
    void Group(const float* key, std::size_t doubled)
    {
        if constexpr (g < Groups) {
            __m128i source;
            if constexpr (g == Base) source = k0;
            else if constexpr (g == Base + 1 && R > 1) source = k1;
            else if constexpr (g == Base + 2 && R > 2) source = k2;
            else if constexpr (g == Base + 3 && R > 3) source = k3;
            else source = OrderedInts(_mm_loadu_ps(key + 4 * g));
            Entry<g, 0>(source, doubled);
            Entry<g, 1>(source, doubled);
            Entry<g, 2>(source, doubled);
            Entry<g, 3>(source, doubled);
            Group<g + 1>(key, doubled);
        }
    }
    // The weight of the entries in the groups before group G.
    static __m128i Before(int G, std::size_t doubled)
    {
        const std::size_t entries = 4 * std::size_t(G);
        return _mm_set1_epi32(static_cast<int32_t>(entries + std::min(entries, doubled)));
    }
    // Whether each lane of group G covers position mid: an entry of weight 1
    // at mid, or a doubled one at mid - 1. A padding lane never does: every
    // real entry is at least its key and comes before it, so it sits at
    // N > mid or beyond.
    static unsigned Covers(int G, __m128i pos, __m128i doubledV, __m128i midV)
    {
        const __m128i idx = _mm_setr_epi32(4 * G, 4 * G + 1, 4 * G + 2, 4 * G + 3);
        const __m128i second = _mm_sub_epi32(pos, _mm_cmpgt_epi32(doubledV, idx));
        const __m128i covers = _mm_or_si128(_mm_cmpeq_epi32(pos, midV), _mm_cmpeq_epi32(second, midV));
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(covers)));
    }

    // Bit 4 (g - Base) + l set where lane l of group g covers position N / 2.
    unsigned Mask(const float* key, std::size_t n, std::size_t doubled)
    {
        k0 = OrderedInts(_mm_loadu_ps(key + 4 * Base));
        k1 = R > 1 ? OrderedInts(_mm_loadu_ps(key + 4 * (Base + 1))) : _mm_setzero_si128();
        k2 = R > 2 ? OrderedInts(_mm_loadu_ps(key + 4 * (Base + 2))) : _mm_setzero_si128();
        k3 = R > 3 ? OrderedInts(_mm_loadu_ps(key + 4 * (Base + 3))) : _mm_setzero_si128();
        p0 = Before(Base, doubled);
        p1 = Before(Base + 1, doubled);
        p2 = Before(Base + 2, doubled);
        p3 = Before(Base + 3, doubled);
        Group<0>(key, doubled);
        const __m128i doubledV = _mm_set1_epi32(static_cast<int32_t>(doubled));
        const __m128i midV = _mm_set1_epi32(static_cast<int32_t>((n + doubled) / 2));
        // Every lane's verdict in one mask: which group holds the pick is
        // unpredictable, so no branch on it.
        unsigned mask = Covers(Base, p0, doubledV, midV);
        if constexpr (R > 1) mask |= Covers(Base + 1, p1, doubledV, midV) << 4;
        if constexpr (R > 2) mask |= Covers(Base + 2, p2, doubledV, midV) << 8;
        if constexpr (R > 3) mask |= Covers(Base + 3, p3, doubledV, midV) << 12;
        return mask;
    }
};

// Up to 16 entries in one set of registers, up to 32 in two.
template <int Groups>
std::size_t LanesPick(float* key, std::size_t n, std::size_t doubled)
{
    for (std::size_t p = n; p < 4 * std::size_t(Groups); ++p) key[p] = kNaNKey;
    uint32_t mask;
    if constexpr (Groups <= 4) {
        mask = Lanes<Groups, 0, Groups>().Mask(key, n, doubled);
    } else {
        mask = Lanes<4, 0, Groups>().Mask(key, n, doubled);
        mask |= Lanes<Groups - 4, 4, Groups>().Mask(key, n, doubled) << 16;
    }
    return mask ? std::size_t(__builtin_ctz(mask)) : 0;  // one lane covers mid; 0 if none did
}
#endif

#if defined(TORVANE_EIGHT_LANES)
#define TORVANE_EIGHT TORVANE_EIGHT_LANES_TARGET __attribute__((always_inline)) inline

// Eight lanes from kAfter + 7 - l: all bits set in the lanes after lane l.
const int32_t kAfter[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};

// Lanes' count with eight target lanes a register, on the keys as floats:
// keys never hold a NaN, and the comparisons give "at least" and "above"
// alike (-0 and +0 equal), so nothing is converted. The 4 Quads entries (n
// rounded up to whole groups of four, padded with kNaNKey) are counted
// against (Quads + 1) / 2 target groups of eight. An odd last quad leaves the
// upper half of the last target group outside the list: it takes the
// padding key without a load, and since every entry is at least that key
// and comes before, such a lane sits at N or beyond and never covers the
// middle. Entries are broadcast straight from the keys, which costs no
// shuffle.
template <int Quads>
struct WideLanes {
    static constexpr int kGroups = (Quads + 1) / 2;
    static constexpr int kEntries = 4 * Quads;
    __m256 k0, k1, k2, k3;
    __m256i p0, p1, p2, p3;

    template <int G>
    TORVANE_EIGHT static __m256 Load(const float* key)
    {
        if constexpr (G >= kGroups) {
            return _mm256_setzero_ps();
        } else {
            // Two loads of four: the keys were just stored four at a time,
            // and store-to-load forwarding fails for a load that spans two
            // stores (it waits until both are written).
            const __m128 low = _mm_loadu_ps(key + 8 * G);
            const __m128 high = 8 * G + 8 <= kEntries ? _mm_loadu_ps(key + 8 * G + 4) : _mm_set1_ps(kNaNKey);
            return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
        }
    }
    // Entry q (broadcast in b) against target group G, weight 1: it counts
    // for a lane it follows when above that lane's key, for a lane it
    // precedes when at least as high.
    template <int G, int q>
    TORVANE_EIGHT static __m256i Step(__m256i p, __m256 kG, __m256 b)
    {
        __m256 counts;
        if constexpr (q < 8 * G) {
            counts = _mm256_cmp_ps(b, kG, _CMP_GE_OQ);
        } else if constexpr (q >= 8 * G + 7) {
            counts = _mm256_cmp_ps(b, kG, _CMP_GT_OQ);
        } else {
            constexpr int after = (0xFF << (q - 8 * G + 1)) & 0xFF;
            counts = _mm256_blend_ps(_mm256_cmp_ps(b, kG, _CMP_GT_OQ), _mm256_cmp_ps(b, kG, _CMP_GE_OQ), after);
        }
        return _mm256_sub_epi32(p, _mm256_castps_si256(counts));
    }
    template <int q>
    TORVANE_EIGHT void Entries(const float* key)
    {
        if constexpr (q < kEntries) {
            const __m256 b = _mm256_broadcast_ss(key + q);
            p0 = Step<0, q>(p0, k0, b);
            if constexpr (kGroups > 1) p1 = Step<1, q>(p1, k1, b);
            if constexpr (kGroups > 2) p2 = Step<2, q>(p2, k2, b);
            if constexpr (kGroups > 3) p3 = Step<3, q>(p3, k3, b);
            Entries<q + 1>(key);
        }
    }
    // The second count of the first `Count` entries (doubled ones, so that
    // Count <= n <= kEntries): each as Step counts it the first time.
    template <int Count, int q = 0>
    TORVANE_EIGHT void EntriesAgain(const float* key)
    {
        if constexpr (q < Count && q < kEntries) {
            const __m256 b = _mm256_broadcast_ss(key + q);
            p0 = Step<0, q>(p0, k0, b);
            if constexpr (kGroups > 1) p1 = Step<1, q>(p1, k1, b);
            if constexpr (kGroups > 2) p2 = Step<2, q>(p2, k2, b);
            if constexpr (kGroups > 3) p3 = Step<3, q>(p3, k3, b);
            EntriesAgain<Count, q + 1>(key);
        }
    }
    // The second count of entry q (a doubled one, so q < n) against target
    // group G, q's place found at run time.
    TORVANE_EIGHT static __m256i Again(int G, int q, __m256i p, __m256 kG, __m256 b)
    {
        const int r = std::min(std::max(q - 8 * G, -1), 7);
        const __m256 after = _mm256_loadu_ps(reinterpret_cast<const float*>(kAfter + 7 - r));
        const __m256 counts = _mm256_blendv_ps(_mm256_cmp_ps(b, kG, _CMP_GT_OQ), _mm256_cmp_ps(b, kG, _CMP_GE_OQ), after);
        return _mm256_sub_epi32(p, _mm256_castps_si256(counts));
    }
    // As Lanes' Covers, for target group G.
    TORVANE_EIGHT static unsigned Covers(int G, __m256i pos, __m256i doubledV, __m256i midV)
    {
        const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(8 * G), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i second = _mm256_sub_epi32(pos, _mm256_cmpgt_epi32(doubledV, idx));
        const __m256i covers = _mm256_or_si256(_mm256_cmpeq_epi32(pos, midV), _mm256_cmpeq_epi32(second, midV));
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(covers)));
    }
    // Bit q set where entry q covers position N / 2.
    TORVANE_EIGHT unsigned Mask(const float* key, std::size_t n, std::size_t doubled)
    {
        k0 = Load<0>(key);
        k1 = Load<1>(key);
        k2 = Load<2>(key);
        k3 = Load<3>(key);
        // Every entry once, then the doubled ones again: keeping the weights
        // out of the unrolled count keeps it free of branches.
        p0 = p1 = p2 = p3 = _mm256_setzero_si256();
        Entries<0>(key);
        // A triangle's three edge neighbours or a quad's four, the usual
        // weighted lists, again with their places known at compile time.
        if (doubled == 3) {
            EntriesAgain<3>(key);
        } else if (doubled == 4) {
            EntriesAgain<4>(key);
        } else {
            for (int q = 0; q < static_cast<int>(doubled); ++q) {
                const __m256 b = _mm256_broadcast_ss(key + q);
                p0 = Again(0, q, p0, k0, b);
                if constexpr (kGroups > 1) p1 = Again(1, q, p1, k1, b);
                if constexpr (kGroups > 2) p2 = Again(2, q, p2, k2, b);
                if constexpr (kGroups > 3) p3 = Again(3, q, p3, k3, b);
            }
        }
        const __m256i doubledV = _mm256_set1_epi32(static_cast<int32_t>(doubled));
        const __m256i midV = _mm256_set1_epi32(static_cast<int32_t>((n + doubled) / 2));
        unsigned mask = Covers(0, p0, doubledV, midV);
        if constexpr (kGroups > 1) mask |= Covers(1, p1, doubledV, midV) << 8;
        if constexpr (kGroups > 2) mask |= Covers(2, p2, doubledV, midV) << 16;
        if constexpr (kGroups > 3) mask |= Covers(3, p3, doubledV, midV) << 24;
        return mask;
    }
};

template <int Quads>
TORVANE_EIGHT_LANES_TARGET std::size_t WidePick(float* key, std::size_t n, std::size_t doubled)
{
    for (std::size_t p = n; p < 4 * std::size_t(Quads); ++p) key[p] = kNaNKey;
    WideLanes<Quads> lanes;
    const unsigned mask = lanes.Mask(key, n, doubled);
    return mask ? std::size_t(__builtin_ctz(mask)) : 0;  // one lane covers mid; 0 if none did
}
#undef TORVANE_EIGHT
#endif

std::size_t KeyPick(float* key, std::size_t n, std::size_t doubled, MedianScratch* scratch)
{
#if defined(TORVANE_EIGHT_LANES)
    if (EightLanesInUse()) {
        switch ((n + 3) / 4) {
        case 1: return WidePick<1>(key, n, doubled);
        case 2: return WidePick<2>(key, n, doubled);
        case 3: return WidePick<3>(key, n, doubled);
        case 4: return WidePick<4>(key, n, doubled);
        case 5: return WidePick<5>(key, n, doubled);
        case 6: return WidePick<6>(key, n, doubled);
        case 7: return WidePick<7>(key, n, doubled);
        case 8: return WidePick<8>(key, n, doubled);
        default: break;
        }
    }
#endif
#if defined(TORVANE_FOUR_LANES)
    switch ((n + 3) / 4) {
    case 1: return LanesPick<1>(key, n, doubled);
    case 2: return LanesPick<2>(key, n, doubled);
    case 3: return LanesPick<3>(key, n, doubled);
    case 4: return LanesPick<4>(key, n, doubled);
    case 5: return LanesPick<5>(key, n, doubled);
    case 6: return LanesPick<6>(key, n, doubled);
    case 7: return LanesPick<7>(key, n, doubled);
    case 8: return LanesPick<8>(key, n, doubled);
    default: break;
    }
#endif
    if (n <= kMedianCountingMax) return CountingPick(key, n, doubled);
    return OrderPick(key, n, doubled, scratch);
}

// Whether a key other than k gives the same angle as k. key holds n keys
// padded with kNaNKey to a multiple of 4, which never shares an angle. Most
// faces have no other key within the window of k, and are done after one
// subtraction and two comparisons a key.
bool AngleSharedWithOtherKey(float* key, std::size_t n, float k)
{
    const std::size_t padded = (n + 3) & ~std::size_t(3);
    for (std::size_t p = n; p < padded; ++p) key[p] = kNaNKey;
    const float window = MedianTieWindow(k);
    bool near = false;
    std::size_t q = 0;
#if defined(TORVANE_FOUR_LANES)
    const __m128 kv = _mm_set1_ps(k), windowV = _mm_set1_ps(window), zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 any = zero;
    for (; q < padded; q += 4) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(key + q), kv);
        any = _mm_or_ps(any, _mm_and_ps(_mm_cmple_ps(_mm_and_ps(d, magnitude), windowV), _mm_cmpneq_ps(d, zero)));
    }
    near = _mm_movemask_ps(any) != 0;
#endif
    for (; q < n; ++q) {
        const float d = key[q] - k;
        near |= std::fabs(d) <= window && d != 0.0f;
    }
    if (!near) return false;
    const float angle = Angle(k);
    for (std::size_t i = 0; i < n; ++i)
        if (MedianKeysMayTie(key[i], k) && Angle(key[i]) == angle) return true;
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

bool MedianKeysMayTie(float a, float b)
{
    const float d = a - b;
    if (d == 0.0f) return false;
    const float m = a * b > 0.0f ? std::min(std::fabs(a), std::fabs(b)) : 0.0f;
    if (a > 0.0f && b > 0.0f) return std::fabs(d) <= kTieNear * (1.0f - m);
    return d * d <= kTieFar * kTieFar * ((1.0f - m) * (1.0f + m));
}

float MedianTieWindow(float k)
{
    // Both keys positive: |d| <= kTieNear (1 - m), m = min(a, k) >= k - |d|,
    // so |d| <= kTieNear (1 - k) / (1 - kTieNear); the factor covers that
    // division and the roundings of both tests. That also covers a <= 0,
    // which needs |d| <= kTieFar, so k <= kTieFar. With k <= 0 only the
    // second test applies, and (1 - m) (1 + m) <= 1 there.
    if (k > 0.0f) return kTieWindowNear * (1.0f - k);
    return kTieWindowFar;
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
