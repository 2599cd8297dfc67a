#include "mesh/Adjacency.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

#include "support/CheckedAlloc.h"
#include "support/InParallel.h"
#include "mesh/PointOrder.h"
#include "support/KeyGroups.h"
#include "support/MemoryBudget.h"
#include "mesh/MeshFatal.h"
#include "support/Prefetch.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

// A growable run of indices whose total must stay addressable by the 32-bit
// offsets.
struct IndexBuffer {
    uint32_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t need)
    {
        if (need <= capacity) return;
        if (need > UINT32_MAX) MeshFatalError(kContext, "mesh too large for its adjacency lists");
        std::size_t grown = capacity + capacity / 2 + 16;
        if (grown < need) grown = need;
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        data = static_cast<uint32_t*>(MeshRealloc(data, grown, sizeof(uint32_t), kContext));
        capacity = grown;
    }
};

// Ends the process: lists of `entries` entries cannot be held, either past
// what 32-bit offsets index or past the memory budget of a mesh of `corners`
// corners (support/MemoryBudget.h).
[[noreturn]] void TooLarge(const char* what, uint64_t entries, uint64_t capacity, uint64_t corners)
{
    char reason[200];
    std::snprintf(reason, sizeof reason, "%s of %llu entries", what, static_cast<unsigned long long>(entries));
    if (entries <= UINT32_MAX)
        MeshFatalError(kContext, OverBudgetMessage(reason, entries * sizeof(uint32_t), corners).c_str());
    std::snprintf(reason, sizeof reason, "%s of %llu entries, more than the %llu that the lists can hold", what,
                  static_cast<unsigned long long>(entries), static_cast<unsigned long long>(capacity));
    MeshFatalError(kContext, reason);
}

uint32_t* NewIndices(std::size_t n)
{
    return static_cast<uint32_t*>(MeshMalloc(n, sizeof(uint32_t), kContext));
}

// Every face's corners side by side, read in face order once: the walks
// below then find a face's corners next to its neighbours' instead of behind
// one pointer per face.
struct Corners {
    const uint32_t* pVertex;
    int nVertex;
};
// Where the faces' index lists already lie side by side in face order (the
// readers hand them over in one block), idx is that block, not a copy. A
// mesh of triangles alone needs no offsets (4 bytes a face at the build's
// peak): face i's corners start at 3 i.
struct CornerTable {
    uint32_t* off = nullptr;  // face i's corners are idx[off[i]] up to idx[off[i + 1]]; null: triangles
    const uint32_t* idx = nullptr;
    uint32_t* copy = nullptr;  // idx when the table holds its own

    uint32_t Begin(uint32_t i) const { return off ? off[i] : 3 * i; }
    uint32_t End(uint32_t i) const { return off ? off[i + 1] : 3 * i + 3; }
    Corners operator[](uint32_t i) const { return {idx + Begin(i), int(End(i) - Begin(i))}; }
    ~CornerTable()
    {
        std::free(off);
        std::free(copy);
    }
};

// Whether faces begin up to end list their corners side by side from
// first + at, in face order.
bool SideBySide(const FACE_PLY* faces, uint32_t begin, uint32_t end, const uint32_t* first, uint64_t at)
{
    // As addresses: the lists of faces apart may lie anywhere.
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(first);
    for (uint32_t i = begin; i < end; ++i) {
        if (reinterpret_cast<std::uintptr_t>(faces[i].pVertex) != origin + at * sizeof(uint32_t)) return false;
        at += faces[i].nVertex;
    }
    return true;
}

// Whether face f names some vertex twice.
bool RepeatsCorner(const uint32_t* c, int n)
{
    for (int a = 1; a < n; ++a)
        for (int b = 0; b < a; ++b)
            if (c[a] == c[b]) return true;
    return false;
}

// The groupings' working block at most (support/KeyGroups.h): a third of the
// default, so that a shuffled file of 3.3M triangles holds 64 MiB less at
// the build's peak, for a few more passes over the corners.
const std::size_t kGroupRoundBytes = std::size_t(32) << 20;

// Parts of consecutive faces or vertices on threads: none smaller than this,
// whose work (a few hundred microseconds) outweighs handing it to a thread.
const std::size_t kItemsPerListPart = 1u << 13;

// The first item of part p of the parts over [0, items), and the part's end.
struct PartRange {
    uint32_t begin, end;
};
PartRange RangeOfPart(std::size_t items, std::size_t parts, std::size_t p)
{
    return {static_cast<uint32_t>(PartBegin(items, parts, p)), static_cast<uint32_t>(PartBegin(items, parts, p + 1))};
}

// What the walks over the faces learn before any list is built.
struct FaceCounts {
    uint64_t corners = 0;
    uint64_t orderedPairs = 0;  // sum of n (n - 1): bounds the vertex neighbour lists
    uint64_t vertexPairs = 0;   // sum of n (n - 1) / 2: the keys of the edge neighbour search
    bool anyRepeats = false;
    bool scattered = false;  // many faces' corners lie far apart in the numbering
    bool inParts = false;  // the lists gathered in parts on threads, however scattered
    uint32_t far = 0, sampled = 0;
};

// The counts of faces begin up to end, and how their numbering looks: every
// eighth face against the one before it tells as well as all of them. A face
// none of whose corners lies within kNear vertices of the previous face's
// corners sends the walks to lists that the caches no longer hold: where
// most faces do, the numbering is scattered.
FaceCounts CountFaces(const FACE_PLY* faces, uint32_t begin, uint32_t end)
{
    const uint32_t kNear = 1u << 12;
    FaceCounts counts;
    for (uint32_t i = begin; i < end; ++i) {
        const uint64_t n = static_cast<uint64_t>(faces[i].nVertex);
        counts.corners += n;
        counts.orderedPairs += n * (n - 1);
        if ((i & 7) == 1) {
            const FACE_PLY& f = faces[i];
            const FACE_PLY& previous = faces[i - 1];
            uint32_t nearest = UINT32_MAX;
            for (int a = 0; a < f.nVertex; ++a)
                for (int b = 0; b < previous.nVertex; ++b) {
                    const uint32_t x = f.pVertex[a], y = previous.pVertex[b];
                    const uint32_t d = x > y ? x - y : y - x;
                    nearest = d < nearest ? d : nearest;
                }
            counts.far += nearest > kNear;
            ++counts.sampled;
        }
    }
    return counts;
}

// Per part of the faces, how many of its slots name each vertex: where the
// numbering keeps faces near their vertices, the vertex face lists are then
// filled in the same parts, each part behind the earlier ones'. Scratch
// (support/CheckedAlloc.h): a part's counts are pages that its faces touch.
struct SlotCounts {
    std::vector<uint32_t*> parts;
    void Free()
    {
        for (uint32_t* s : parts) ScratchFree(s);
        parts.clear();
    }
    ~SlotCounts() { Free(); }
};

// The counts, the corner table and the faces that name a vertex twice, in
// parts of the faces on threads; the corners' total is checked before the
// table is taken. With how the numbering looks decided, the nearby way also
// counts the slots of each vertex per part.
FaceCounts ReadCorners(const FACE_PLY* faces, uint32_t nf, uint32_t np, uint64_t capacity, AdjacencyWalk how,
                       std::vector<uint8_t>* repeats, CornerTable* table, SlotCounts* slots)
{
    const std::size_t parts = ParallelParts(nf, kItemsPerListPart);
    std::vector<FaceCounts> partCounts(parts);
    InParallel(parts, [&](std::size_t p) {
        const PartRange r = RangeOfPart(nf, parts, p);
        partCounts[p] = CountFaces(faces, r.begin, r.end);
    });
    FaceCounts counts;
    std::vector<uint64_t> base(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        base[p] = counts.corners;
        counts.corners += partCounts[p].corners;
        counts.orderedPairs += partCounts[p].orderedPairs;
        counts.far += partCounts[p].far;
        counts.sampled += partCounts[p].sampled;
    }
    if (counts.corners > capacity) TooLarge("vertex face lists", counts.corners, capacity, counts.corners);
    counts.vertexPairs = counts.orderedPairs / 2;
    counts.scattered = how == AdjacencyWalk::kByNumbering ? counts.far > counts.sampled / 2
                                                          : how == AdjacencyWalk::kScattered;
    // Every face has three corners at least: as many corners as three a face
    // means triangles alone.
    if (counts.corners != 3 * uint64_t(nf)) table->off = NewIndices(std::size_t(nf) + 1);
    // The faces' own block serves where it holds every list in order; a
    // copy would cost 12 bytes a triangle at the build's peak.
    const uint32_t* const block = nf > 0 ? faces[0].pVertex : nullptr;
    std::vector<uint8_t> apart(parts, 0);
    InParallel(parts, [&](std::size_t p) {
        const PartRange r = RangeOfPart(nf, parts, p);
        apart[p] = !SideBySide(faces, r.begin, r.end, block, base[p]);
    });
    const bool inPlace = block && std::find(apart.begin(), apart.end(), uint8_t(1)) == apart.end();
    if (inPlace) {
        table->idx = block;
    } else {
        table->copy = NewIndices(static_cast<std::size_t>(counts.corners));
        table->idx = table->copy;
    }
    // On threads the scattered numbering's misses overlap across the parts
    // (and the walks prefetch what the corners name ahead), which then
    // outrun one thread's groupings within the caches. kScattered forces
    // the groupings.
    counts.inParts = how == AdjacencyWalk::kScattered ? false : !counts.scattered || parts > 1;
    if (counts.inParts) {
        slots->parts.assign(parts, nullptr);
        for (uint32_t*& s : slots->parts) s = static_cast<uint32_t*>(ScratchCalloc(np, sizeof(uint32_t), kContext));
    }
    std::vector<uint8_t> partRepeats(parts, 0);
    InParallel(parts, [&](std::size_t p) {
        const PartRange r = RangeOfPart(nf, parts, p);
        uint32_t* const count = counts.inParts ? slots->parts[p] : nullptr;
        uint32_t at = static_cast<uint32_t>(base[p]);
        bool any = false;
        for (uint32_t i = r.begin; i < r.end; ++i) {
            const FACE_PLY& f = faces[i];
            if (table->off) table->off[i] = at;
            const uint32_t* const c = table->idx + at;
            // A loop, not memcpy: for a few indices the string copy it
            // becomes costs more than the copy.
            if (!inPlace)
                for (int k = 0; k < f.nVertex; ++k) table->copy[at + k] = f.pVertex[k];
            if (count)
                for (int k = 0; k < f.nVertex; ++k) ++count[c[k]];
            const bool rep = RepeatsCorner(c, f.nVertex);
            (*repeats)[i] = rep;
            any |= rep;
            at += f.nVertex;
        }
        partRepeats[p] = any;
    });
    if (table->off) table->off[nf] = static_cast<uint32_t>(counts.corners);
    for (const uint8_t any : partRepeats) counts.anyRepeats |= any != 0;
    return counts;
}

// The faces of each vertex, once per slot that names it, in ascending order:
// the (vertex, face) pairs sorted by vertex. Where the numbering keeps a
// face's corners close, a counting sort whose parts of the faces write near
// where they last wrote, each part from its own cursors (slots, counted per
// part, become those cursors); the same on threads whatever the numbering.
// On one thread a scattered numbering's writes would land all over the
// lists, one miss after the other: GroupByKey keeps them within the caches.
void BuildVertexFaces(const CornerTable& faces, uint32_t nf, uint32_t np, uint64_t corners, bool byGroups,
                      SlotCounts* slots, KeyScratch* scratch, AdjacencyLists* out)
{
    uint32_t* list = NewIndices(static_cast<std::size_t>(corners));
    uint32_t* off = NewIndices(std::size_t(np) + 1);
    if (!byGroups) {
        const std::size_t faceParts = slots->parts.size();
        uint32_t* const* const count = slots->parts.data();
        // Starts of every vertex's run of each face part, in parts of the
        // vertices: their totals first, then the starts from those.
        const std::size_t vertexParts = ParallelParts(np, kItemsPerListPart);
        std::vector<uint64_t> base(vertexParts + 1, 0);
        InParallel(vertexParts, [&](std::size_t q) {
            const PartRange r = RangeOfPart(np, vertexParts, q);
            uint64_t total = 0;
            for (std::size_t p = 0; p < faceParts; ++p)
                for (uint32_t v = r.begin; v < r.end; ++v) total += count[p][v];
            base[q + 1] = total;
        });
        for (std::size_t q = 0; q < vertexParts; ++q) base[q + 1] += base[q];
        InParallel(vertexParts, [&](std::size_t q) {
            const PartRange r = RangeOfPart(np, vertexParts, q);
            uint32_t at = static_cast<uint32_t>(base[q]);
            for (uint32_t v = r.begin; v < r.end; ++v) {
                off[v] = at;
                for (std::size_t p = 0; p < faceParts; ++p) {
                    const uint32_t n = count[p][v];
                    count[p][v] = at;
                    at += n;
                }
            }
        });
        off[np] = static_cast<uint32_t>(corners);
        InParallel(faceParts, [&](std::size_t p) {
            const PartRange r = RangeOfPart(nf, faceParts, p);
            uint32_t* const cursor = count[p];
            for (uint32_t i = r.begin; i < r.end; ++i)
                for (uint32_t k = faces.Begin(i), e = faces.End(i); k < e; ++k) list[cursor[faces.idx[k]]++] = i;
        });
        slots->Free();
        out->vertexFaceOffset = off;
        out->vertexFace = list;
        return;
    }
    uint32_t n = 0;
    GroupByKey<uint32_t>(
        np,
        [&](auto sink) {
            for (uint32_t i = 0; i < nf; ++i)
                for (uint32_t k = faces.Begin(i), e = faces.End(i); k < e; ++k) sink(faces.idx[k], i);
        },
        [&](uint32_t v, const uint32_t* f, uint32_t count) {
            off[v] = n;
            std::memcpy(list + n, f, std::size_t(count) * sizeof(uint32_t));
            n += count;
        },
        kContext, scratch, kGroupRoundBytes);
    off[np] = n;
    out->vertexFaceOffset = off;
    out->vertexFace = list;
}

// Corners with at most this many faces are walked whole.
const std::size_t kNarrowCorner = 32;

// The faces in list l (ascending) after face i, from the first one.
const uint32_t* After(const uint32_t* first, const uint32_t* last, uint32_t i)
{
    if (last - first > 16) return std::upper_bound(first, last, i);
    while (first < last && *first <= i) ++first;
    return first;
}

// Calls visit(d) for every face d after face i that names both vertices a and
// b, each such face once per pair of naming slots: the faces after i of the
// shorter vertex-face list, looked up in the longer one. Lookups by binary
// search where the longer list is much longer, so that a pair at a
// high-valence corner costs the short list's length times a logarithm.
template <class Visit>
void FacesOfPair(const AdjacencyLists& lists, uint32_t a, uint32_t b, uint32_t i, Visit visit)
{
    IndexSpan s = lists.VertexFaces(a), l = lists.VertexFaces(b);
    if (s.size() > l.size()) std::swap(s, l);
    const uint32_t* sp = After(s.begin(), s.end(), i);
    const uint32_t* lp = After(l.begin(), l.end(), i);
    const uint32_t* const le = l.end();
    const bool search = std::size_t(le - lp) > 8 * std::size_t(s.end() - sp);
    for (; sp < s.end() && lp < le; ++sp) {
        const uint32_t d = *sp;
        lp = search ? std::lower_bound(lp, le, d) : lp;
        while (lp < le && *lp < d) ++lp;
        if (lp < le && *lp == d) visit(d);
    }
}

// The number of faces that name both vertices a and b when face i (which
// names both) is the first of them, else 0; a lookup per face of the shorter
// list up to i, then a count of the rest.
uint64_t FacesOfPairFrom(const AdjacencyLists& lists, uint32_t a, uint32_t b, uint32_t i)
{
    IndexSpan s = lists.VertexFaces(a), l = lists.VertexFaces(b);
    if (s.size() > l.size()) std::swap(s, l);
    const uint32_t* lp = l.begin();
    uint64_t shared = 0;
    for (const uint32_t* sp = s.begin(); sp < s.end() && lp < l.end(); ++sp) {
        lp = std::lower_bound(lp, l.end(), *sp);
        if (lp == l.end() || *lp != *sp) continue;
        if (shared == 0 && *sp != i) return 0;
        ++shared;
    }
    return shared;
}

// Edge neighbours: a face d is one when the number of equal (slot of i, slot
// of d) index pairs is exactly 2. Between faces that name no vertex twice that
// number is the number of shared vertices. Each face finds its later such
// neighbours through its corners' face lists where every corner has few
// faces; at a crowded corner (a fan's centre, a book's spine), where that
// walk would cost the corner's whole list for every one of its faces, it
// counts, for every pair of its vertices, the later faces that name both, and
// keeps those that share one pair and no more. A face that names a vertex
// twice walks its corners' face lists against every other face. Each pair of neighbours is found
// once, by the earlier face or by the face naming a vertex twice, and entered
// in both lists.
void BuildFaceFaces(const CornerTable& faces, uint32_t nf, const std::vector<uint8_t>& repeats, uint64_t capacity,
                    AdjacencyLists* out)
{
    const uint32_t* vfOff = out->vertexFaceOffset;
    const uint32_t* vf = out->vertexFace;

    // Pair counts saturate at 3: only "exactly 2" matters.
    uint8_t* const pairs = static_cast<uint8_t*>(MeshCalloc(nf, 1, kContext));
    IndexBuffer touched;
    // The neighbours each face finds, ascending, list i from foundOff[i].
    IndexBuffer found;
    found.Reserve(std::size_t(nf) * 2 + 16);
    uint32_t* foundOff = NewIndices(std::size_t(nf) + 1);
    // The pairs found by faces that name a vertex twice whose other face is
    // earlier: (earlier face, later face), entered when the earlier one is.
    std::vector<std::pair<uint32_t, uint32_t>> backward;
    // Then the length of every face's list, then its start.
    uint32_t* off = static_cast<uint32_t*>(MeshCalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));

    // A file's numbering scatters the corners' face lists: the list bounds of
    // the corners 16 faces on and the lists of those 8 on are prefetched.
    auto ahead = [&](uint32_t i) {
        if (i + 16 < nf) {
            const Corners g = faces[i + 16];
            for (int a = 0; a < g.nVertex; ++a) Prefetch(vfOff + g.pVertex[a]);
        }
        if (i + 8 < nf) {
            const Corners g = faces[i + 8];
            for (int a = 0; a < g.nVertex; ++a) Prefetch(vf + vfOff[g.pVertex[a]]);
        }
    };
    for (uint32_t i = 0; i < nf; ++i) {
        ahead(i);
        const Corners f = faces[i];
        foundOff[i] = static_cast<uint32_t>(found.size);
        std::size_t nSeen = 0;
        // Locals, not members: the byte stores into pairs may alias anything
        // reached through memory.
        uint32_t* seen = nullptr;
        const bool walk = repeats[i];
        if (walk) {
            std::size_t around = 0;
            for (int a = 0; a < f.nVertex; ++a) around += vfOff[f.pVertex[a] + 1] - vfOff[f.pVertex[a]];
            touched.Reserve(around);
            seen = touched.data;
            for (int a = 0; a < f.nVertex; ++a) {
                const uint32_t v = f.pVertex[a];
                for (uint32_t e = vfOff[v]; e < vfOff[v + 1]; ++e) {
                    const uint32_t d = vf[e];
                    if (d == i) continue;
                    const uint8_t c = pairs[d];
                    if (c == 0) seen[nSeen++] = d;
                    if (c < 3) pairs[d] = static_cast<uint8_t>(c + 1);
                }
            }
        } else {
            std::size_t around = 0, widest = 0;
            for (int a = 0; a < f.nVertex; ++a) {
                const std::size_t da = vfOff[f.pVertex[a] + 1] - vfOff[f.pVertex[a]];
                around += da;
                widest = da > widest ? da : widest;
            }
            if (widest <= kNarrowCorner) {
                // Few faces at every corner: walk their later parts and count
                // each face once per shared corner.
                touched.Reserve(around);
                seen = touched.data;
                for (int a = 0; a < f.nVertex; ++a) {
                    const uint32_t v = f.pVertex[a];
                    const uint32_t end = vfOff[v + 1];
                    uint32_t e = vfOff[v];
                    while (e < end && vf[e] <= i) ++e;
                    for (; e < end; ++e) {
                        const uint32_t d = vf[e];
                        if (repeats[d]) continue;
                        const uint8_t c = pairs[d];
                        if (c == 0) seen[nSeen++] = d;
                        if (c < 3) pairs[d] = static_cast<uint8_t>(c + 1);
                    }
                }
            } else {
                // A crowded corner: count per pair of corners instead, each
                // face once per shared pair.
                around = 0;
                for (int a = 1; a < f.nVertex; ++a)
                    for (int b = 0; b < a; ++b) {
                        const uint32_t da = vfOff[f.pVertex[a] + 1] - vfOff[f.pVertex[a]];
                        const uint32_t db = vfOff[f.pVertex[b] + 1] - vfOff[f.pVertex[b]];
                        around += da < db ? da : db;
                    }
                touched.Reserve(around);
                seen = touched.data;
                for (int a = 1; a < f.nVertex; ++a)
                    for (int b = 0; b < a; ++b)
                        FacesOfPair(*out, f.pVertex[a], f.pVertex[b], i, [&](uint32_t d) {
                            if (repeats[d]) return;
                            const uint8_t c = pairs[d];
                            if (c == 0) seen[nSeen++] = d;
                            if (c < 3) pairs[d] = static_cast<uint8_t>(c + 1);
                        });
                // A face sharing two corners shares exactly one pair.
                for (std::size_t t = 0; t < nSeen; ++t) pairs[seen[t]] = pairs[seen[t]] == 1 ? 2 : 0xFF;
            }
        }
        found.Reserve(found.size + nSeen);
        uint32_t* const first = found.data + found.size;
        uint32_t* last = first;
        if (!walk) {
            // Only later faces were seen: kept without a branch, whose
            // outcome no predictor learns.
            for (std::size_t t = 0; t < nSeen; ++t) {
                const uint32_t d = seen[t];
                *last = d;
                last += pairs[d] == 2;
                pairs[d] = 0;
            }
        } else {
            for (std::size_t t = 0; t < nSeen; ++t) {
                const uint32_t d = seen[t];
                if (pairs[d] == 2) {
                    // Found from here when later; an earlier face that names
                    // no vertex twice did not look for this one, an earlier
                    // one that does has found it already.
                    if (d > i)
                        *last++ = d;
                    else if (!repeats[d])
                        backward.emplace_back(d, i);
                }
                pairs[d] = 0;
            }
        }
        if (last - first > 16) {
            std::sort(first, last);
        } else {
            for (uint32_t* p = first + 1; p < last; ++p) {
                const uint32_t x = *p;
                uint32_t* q = p;
                for (; q > first && q[-1] > x; --q) *q = q[-1];
                *q = x;
            }
        }
        off[i] += static_cast<uint32_t>(last - first);
        for (const uint32_t* p = first; p < last; ++p) ++off[*p];
        found.size += static_cast<std::size_t>(last - first);
    }
    foundOff[nf] = static_cast<uint32_t>(found.size);
    std::free(pairs);
    std::free(touched.data);
    std::sort(backward.begin(), backward.end());

    const uint64_t total = 2 * (uint64_t(found.size) + backward.size());
    if (total > capacity) TooLarge("edge neighbour lists", total, capacity, faces.Begin(nf));
    for (const auto& p : backward) {
        ++off[p.first];
        ++off[p.second];
    }
    // Lengths into starts; each list ends as the next one's start.
    uint32_t start = 0;
    for (uint32_t i = 0; i <= nf; ++i) {
        const uint32_t n = off[i];
        off[i] = start;
        start += n;
    }
    // Faces ascending, each face's later neighbours merged from both sources
    // in ascending order: every earlier neighbour of i enters i's list before
    // i adds its later ones. off[i] serves as the write cursor of i, then ends
    // as the start of i + 1.
    uint32_t* list = NewIndices(total);
    std::size_t bk = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        if (bk == backward.size() || backward[bk].first != i) {
            for (uint32_t k = foundOff[i]; k < foundOff[i + 1]; ++k) {
                const uint32_t d = found.data[k];
                list[off[i]++] = d;
                list[off[d]++] = i;
            }
            continue;
        }
        uint32_t k = foundOff[i];
        const uint32_t kEnd = foundOff[i + 1];
        while (k < kEnd || (bk < backward.size() && backward[bk].first == i)) {
            uint32_t d;
            if (bk < backward.size() && backward[bk].first == i && (k == kEnd || backward[bk].second < found.data[k]))
                d = backward[bk++].second;
            else
                d = found.data[k++];
            list[off[i]++] = d;
            list[off[d]++] = i;
        }
    }
    for (uint32_t i = nf; i > 0; --i) off[i] = off[i - 1];
    off[0] = 0;
    std::free(foundOff);
    std::free(found.data);
    out->faceFaceOffset = off;
    out->faceFace = list;
}

// A run of list entries that one thread fills. Growing it never ends the
// process from that thread: a run that cannot grow says so, and the calling
// thread ends it once every part is done. Scratch (support/CheckedAlloc.h)
// unless it is to become a list itself; Free gives it back either way.
struct PartRun {
    uint32_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool scratch = true;

    bool Grow(std::size_t need)
    {
        if (need <= capacity) return true;
        std::size_t grown = capacity + capacity / 2 + 16;
        if (grown < need) grown = need;
        if (grown > SIZE_MAX / sizeof(uint32_t)) return false;
        const std::size_t bytes = grown * sizeof(uint32_t);
        void* p = scratch ? TryScratchGrow(data, bytes) : std::realloc(data, bytes);
        if (!p) return false;
        data = static_cast<uint32_t*>(p);
        capacity = grown;
        return true;
    }
    void Free()
    {
        if (scratch)
            ScratchFree(data);
        else
            std::free(data);
        data = nullptr;
    }
};

// Lists of items [0, n) gathered in parts of consecutive items on threads,
// none smaller than minPerPart: fill(begin, end, run, count) appends the
// lists of items begin up to end, in order, to run and stores each one's
// length in count[item], or returns false when the run could not grow. The
// parts' runs are then laid end to end, so the block is what one pass in
// item order gives. A single part's run becomes the block; several are
// copied into it and given back one by one, so that none of them stays
// resident through the next stage.
template <class Fill>
void ListsInParts(std::size_t n, std::size_t minPerPart, std::size_t expectedPerItem, const Fill& fill,
                  uint32_t** offOut, uint32_t** listOut)
{
    uint32_t* off = NewIndices(n + 1);
    const std::size_t parts = ParallelParts(n, minPerPart);
    std::vector<PartRun> runs(parts);
    std::vector<uint8_t> failed(parts, 0);
    InParallel(parts, [&](std::size_t p) {
        const PartRange r = RangeOfPart(n, parts, p);
        // Filled on the stack: runs side by side in one cache line would be
        // false sharing, the threads waiting on each other's writes. Taken by the thread that
        // fills it.
        PartRun run;
        run.scratch = parts > 1;
        failed[p] = !run.Grow(std::size_t(r.end - r.begin) * expectedPerItem + 16) || !fill(r.begin, r.end, &run, off);
        runs[p] = run;
    });
    for (std::size_t p = 0; p < parts; ++p)
        if (failed[p]) {
            for (PartRun& run : runs) run.Free();
            std::free(off);
            MeshFatalError(kContext, "out of memory");
        }
    std::vector<std::size_t> base(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) base[p + 1] = base[p] + runs[p].size;
    uint32_t* list;
    if (parts == 1) {
        list = static_cast<uint32_t*>(MeshRealloc(runs[0].data, base[parts], sizeof(uint32_t), kContext));
        runs[0].data = nullptr;
    } else {
        try {
            list = NewIndices(base[parts]);
        } catch (...) {
            for (PartRun& run : runs) run.Free();
            std::free(off);
            throw;
        }
    }
    InParallel(parts, [&](std::size_t p) {
        const PartRange r = RangeOfPart(n, parts, p);
        if (parts > 1) {
            if (runs[p].size) std::memcpy(list + base[p], runs[p].data, runs[p].size * sizeof(uint32_t));
            runs[p].Free();
        }
        // Lengths into starts; each list ends as the next one's start.
        uint32_t start = static_cast<uint32_t>(base[p]);
        for (uint32_t k = r.begin; k < r.end; ++k) {
            const uint32_t length = off[k];
            off[k] = start;
            start += length;
        }
    });
    off[n] = static_cast<uint32_t>(base[parts]);
    *offOut = off;
    *listOut = list;
}

// Appends to out every face that the three ascending lists hold twice
// between them, ascending.
uint32_t* TwiceInThree(const uint32_t* a, const uint32_t* ae, const uint32_t* b, const uint32_t* be,
                       const uint32_t* c, const uint32_t* ce, uint32_t* out)
{
    // Face numbers stay below 2^31: UINT32_MAX is past every list's end.
    for (;;) {
        uint32_t x = a < ae ? *a : UINT32_MAX;
        x = b < be && *b < x ? *b : x;
        x = c < ce && *c < x ? *c : x;
        if (x == UINT32_MAX) return out;
        unsigned n = 0;
        for (; a < ae && *a == x; ++a) ++n;
        for (; b < be && *b == x; ++b) ++n;
        for (; c < ce && *c == x; ++c) ++n;
        *out = x;
        out += n == 2;
    }
}

// The first entry of the ascending [first, last) not below x, found by
// doubling steps from first: cheap where x lies near the front.
const uint32_t* Gallop(const uint32_t* first, const uint32_t* last, uint32_t x)
{
    std::size_t step = 1;
    while (step < std::size_t(last - first) && first[step] < x) step *= 2;
    return std::lower_bound(first + step / 2, first + std::min(step, std::size_t(last - first)), x);
}

// Edge neighbours face by face. Face i's corners' lists hold every other face
// d once per (slot of i, slot of d) pair of equal indices, so d is an edge
// neighbour exactly when those lists hold it twice between them (they hold i
// itself once a slot, at least three times): each face finds its whole list,
// ascending, on its own, and the faces go in parts on threads. Where no
// corner has more than kNarrowCorner faces, every list is read whole. A face
// with a crowded corner (meshes that name no vertex twice in a face only:
// then d is in each list at most once) reads whole only its other corners'
// lists, and asks the crowded one only for the faces found there, so that a
// fan's faces cost a few steps each, not a walk round the fan.
void BuildFaceFacesFaceByFace(const CornerTable& faces, uint32_t nf, bool scattered, AdjacencyLists* out)
{
    const uint32_t* vfOff = out->vertexFaceOffset;
    const uint32_t* vf = out->vertexFace;
    auto fill = [&](uint32_t begin, uint32_t end, PartRun* run, uint32_t* count) {
        // A wider face's lists side by side, sorted together.
        PartRun gathered;
        for (uint32_t i = begin; i < end; ++i) {
            if (scattered) {
                // The corners name the lists ahead: their bounds 16 faces
                // on, their first entries 8 on.
                if (i + 16 < end) {
                    const Corners g = faces[i + 16];
                    for (int k = 0; k < g.nVertex; ++k) Prefetch(vfOff + g.pVertex[k]);
                }
                if (i + 8 < end) {
                    const Corners g = faces[i + 8];
                    for (int k = 0; k < g.nVertex; ++k) Prefetch(vf + vfOff[g.pVertex[k]]);
                }
            }
            const Corners f = faces[i];
            const uint32_t* const c = f.pVertex;
            std::size_t around = 0, widest = 0;
            int crowded = 0;
            for (int k = 0; k < f.nVertex; ++k) {
                const std::size_t d = vfOff[c[k] + 1] - vfOff[c[k]];
                around += d;
                if (d > widest) {
                    widest = d;
                    crowded = k;
                }
            }
            // A crowded corner's list is only asked, never copied: the list
            // found holds at most the other corners' entries.
            const bool crowd = widest > kNarrowCorner;
            if (!run->Grow(run->size + (crowd ? around - widest : around))) {
                gathered.Free();
                return false;
            }
            uint32_t* const first = run->data + run->size;
            uint32_t* last;
            if (crowd) {
                if (!gathered.Grow(around - widest)) {
                    gathered.Free();
                    return false;
                }
                // Each list ascends already: merged in, not sorted (a book's
                // pages each read the whole spine).
                uint32_t* g = gathered.data;
                if (f.nVertex == 3) {
                    // A triangle's two other corners: one merge, no buffer.
                    const int a = crowded == 0 ? 1 : 0, b = crowded == 2 ? 1 : 2;
                    g = std::merge(vf + vfOff[c[a]], vf + vfOff[c[a] + 1], vf + vfOff[c[b]], vf + vfOff[c[b] + 1], g);
                } else {
                    for (int k = 0; k < f.nVertex; ++k)
                        if (k != crowded) {
                            uint32_t* const from = g;
                            g = std::copy(vf + vfOff[c[k]], vf + vfOff[c[k] + 1], g);
                            std::inplace_merge(gathered.data, from, g);
                        }
                }
                const uint32_t* wide = vf + vfOff[c[crowded]];
                const uint32_t* const wideEnd = vf + vfOff[c[crowded] + 1];
                last = first;
                for (const uint32_t* r = gathered.data; r < g;) {
                    const uint32_t* e = r + 1;
                    while (e < g && *e == *r) ++e;
                    wide = Gallop(wide, wideEnd, *r);
                    const std::ptrdiff_t held = (e - r) + (wide < wideEnd && *wide == *r);
                    *last = *r;
                    last += held == 2 && *r != i;
                    r = e;
                }
            } else if (f.nVertex == 3) {
                last = TwiceInThree(vf + vfOff[c[0]], vf + vfOff[c[0] + 1], vf + vfOff[c[1]], vf + vfOff[c[1] + 1],
                                    vf + vfOff[c[2]], vf + vfOff[c[2] + 1], first);
            } else {
                if (!gathered.Grow(around)) {
                    gathered.Free();
                    return false;
                }
                uint32_t* g = gathered.data;
                for (int k = 0; k < f.nVertex; ++k)
                    for (uint32_t e = vfOff[c[k]]; e < vfOff[c[k] + 1]; ++e) *g++ = vf[e];
                std::sort(gathered.data, g);
                last = first;
                for (const uint32_t* r = gathered.data; r < g;) {
                    const uint32_t* e = r + 1;
                    while (e < g && *e == *r) ++e;
                    *last = *r;
                    last += e - r == 2;
                    r = e;
                }
            }
            count[i] = static_cast<uint32_t>(last - first);
            run->size += static_cast<std::size_t>(last - first);
        }
        gathered.Free();
        return true;
    };
    // The bound checked before holds every list.
    ListsInParts(nf, kItemsPerListPart, 3, fill, &out->faceFaceOffset, &out->faceFace);
}

// Whether every vertex has at most kNarrowCorner faces.
bool AllCornersNarrow(const AdjacencyLists& lists)
{
    const uint32_t* off = lists.vertexFaceOffset;
    uint32_t widest = 0;
    for (uint32_t v = 0; v < lists.nPoints; ++v) {
        const uint32_t d = off[v + 1] - off[v];
        widest = d > widest ? d : widest;
    }
    return widest <= kNarrowCorner;
}

// A growable block of face pairs, two entries a pair.
struct PairBuffer {
    uint32_t* data = nullptr;
    std::size_t size = 0;  // entries
    std::size_t capacity = 0;

    void Add(uint32_t a, uint32_t b)
    {
        if (size + 2 > capacity) {
            capacity = capacity + capacity / 2 + 1024;
            void* grown =
                capacity <= SIZE_MAX / sizeof(uint32_t) ? TryScratchGrow(data, capacity * sizeof(uint32_t)) : nullptr;
            if (!grown) MeshFatalError(kContext, "out of memory");
            data = static_cast<uint32_t*>(grown);
        }
        data[size++] = a;
        data[size++] = b;
    }
    ~PairBuffer() { ScratchFree(data); }
};

struct KeyedFace {
    uint32_t other;  // the pair's larger vertex
    uint32_t face;
};

// Ascending by key, equal keys in their order; for the short runs that most
// groups are, the insertion sort wins.
template <class T, class Key>
void SortShort(T* first, T* last, Key key)
{
    if (last - first < 2) return;
    if (last - first > 32) {
        std::stable_sort(first, last, [&](const T& x, const T& y) { return key(x) < key(y); });
        return;
    }
    for (T* p = first + 1; p < last; ++p) {
        const T x = *p;
        T* q = p;
        for (; q > first && key(q[-1]) > key(x); --q) *q = q[-1];
        *q = x;
    }
}

// Edge neighbours of faces that name no vertex twice, through vertex pair
// keys: two such faces that share k vertices share k (k - 1) / 2 pairs of
// them, so they are edge neighbours when exactly one pair key holds both.
// Every pair of faces under one key is listed, then the pairs are grouped by
// face, and each face keeps the faces it met exactly once. Both groupings go
// through GroupByKey, which keeps a shuffled file's scattered indices within
// the caches. bound (checked against the capacity) holds every list.
// Returns false, with no lists built, where some pair of vertices has more
// than kCrowdedPair faces (a book's spine): listing its pairs of faces would
// take memory quadratic in the pages, which the corner walks do not need.
const uint32_t kCrowdedPair = 32;
bool BuildFaceFacesByPairKeys(const CornerTable& faces, uint32_t nf, uint64_t bound, KeyScratch* scratch,
                              AdjacencyLists* out)
{
    const uint32_t np = out->nPoints;
    PairBuffer pairs;
    bool crowded = false;
    GroupByKey<KeyedFace>(
        np,
        [&](auto sink) {
            for (uint32_t i = 0; i < nf; ++i) {
                const Corners f = faces[i];
                for (int a = 1; a < f.nVertex; ++a)
                    for (int b = 0; b < a; ++b) {
                        const uint32_t x = f.pVertex[a], y = f.pVertex[b];
                        if (x < y)
                            sink(x, KeyedFace{y, i});
                        else
                            sink(y, KeyedFace{x, i});
                    }
            }
        },
        [&](uint32_t, KeyedFace* group, uint32_t count) {
            if (count < 2 || crowded) return;
            SortShort(group, group + count, [](const KeyedFace& k) { return k.other; });
            for (uint32_t r = 0; r < count;) {
                uint32_t e = r + 1;
                while (e < count && group[e].other == group[r].other) ++e;
                if (e - r > kCrowdedPair) {
                    crowded = true;
                    return;
                }
                for (uint32_t x = r; x < e; ++x)
                    for (uint32_t y = x + 1; y < e; ++y) pairs.Add(group[x].face, group[y].face);
                r = e;
            }
        },
        kContext, scratch, kGroupRoundBytes);
    if (crowded) return false;

    const uint64_t met = pairs.size;
    const std::size_t room = static_cast<std::size_t>(met < bound ? met : bound);
    uint32_t* off = NewIndices(std::size_t(nf) + 1);
    uint32_t* list = NewIndices(room);
    uint32_t n = 0;
    GroupByKey<uint32_t>(
        nf,
        [&](auto sink) {
            for (std::size_t p = 0; p < pairs.size; p += 2) {
                sink(pairs.data[p], pairs.data[p + 1]);
                sink(pairs.data[p + 1], pairs.data[p]);
            }
        },
        [&](uint32_t i, uint32_t* others, uint32_t count) {
            off[i] = n;
            SortShort(others, others + count, [](uint32_t x) { return x; });
            for (uint32_t r = 0; r < count;) {
                uint32_t e = r + 1;
                while (e < count && others[e] == others[r]) ++e;
                if (e == r + 1) list[n++] = others[r];
                r = e;
            }
        },
        kContext, scratch, kGroupRoundBytes);
    off[nf] = n;
    out->faceFaceOffset = off;
    out->faceFace = static_cast<uint32_t*>(MeshRealloc(list, n, sizeof(uint32_t), kContext));
    return true;
}

// Neighbouring vertices of vBegin up to vEnd in order of first occurrence:
// the faces of v in ascending order, each face's slots in order, with a mark
// per vertex. With Store, appends each list to run and stores its length in
// count[v] (UINT64_MAX: the run could not grow); without, only counts them.
// Storing, a byte marks a vertex and is cleared once v's list is done (every
// marked vertex is v or in the list): each part on threads has its own marks,
// which on a shuffled file's scattered numbering are all resident at once,
// a quarter of what stamps of four bytes would hold. Counting, stamp v + 1
// marks the vertices already listed for v. The byte is an enum, not a char:
// stores through a char may alias anything, and the walk would reload its
// lists' pointers after every mark.
enum class Listed : uint8_t {};
template <bool Store>
uint64_t WalkVertexVertices(const CornerTable& faces, const AdjacencyLists& lists, uint32_t vBegin, uint32_t vEnd,
                            typename std::conditional<Store, Listed, uint32_t>::type* mark, PartRun* run,
                            uint32_t* count)
{
    using Mark = typename std::conditional<Store, Listed, uint32_t>::type;
    const uint32_t np = lists.nPoints;
    const uint32_t* vfOff = lists.vertexFaceOffset;
    const uint32_t* vf = lists.vertexFace;
    uint64_t n = 0;
    // Locals, not members: the stores into the lists may alias anything
    // reached through memory.
    uint32_t* out = Store ? run->data : nullptr;
    std::size_t size = Store ? run->size : 0, room = Store ? run->capacity : 0;
    // The faces' corner bounds twice kPrefetchEntries entries on and their
    // corners kPrefetchEntries on are prefetched, each once.
    const std::size_t total = vfOff[np];
    for (uint32_t v = vBegin; v < vEnd; ++v) {
        const std::size_t first = size;
        const uint32_t begin = vfOff[v], end = vfOff[v + 1];
        const std::size_t aheadEnd = std::min<std::size_t>(end + kPrefetchEntries, total);
        for (std::size_t e = begin + kPrefetchEntries; e < aheadEnd; ++e) {
            if (faces.off && e + kPrefetchEntries < total) Prefetch(faces.off + vf[e + kPrefetchEntries]);
            Prefetch(faces.idx + faces.Begin(vf[e]));
        }
        // The vertices already listed for v, v itself included.
        const Mark stamp = static_cast<Mark>(Store ? 1 : v + 1);
        mark[v] = stamp;
        uint32_t previous = UINT32_MAX;
        for (uint32_t e = begin; e < end; ++e) {
            const uint32_t fi = vf[e];
            // A face that names v twice adds nothing the second time.
            if (fi == previous) continue;
            previous = fi;
            const Corners f = faces[fi];
            const uint32_t* const idx = f.pVertex;
            const int corners = f.nVertex;
            if (Store && size + std::size_t(corners) > room) {
                run->size = size;
                if (!run->Grow(size + std::size_t(corners))) return UINT64_MAX;
                out = run->data;
                room = run->capacity;
            }
            for (int k = 0; k < corners; ++k) {
                const uint32_t w = idx[k];
                const bool fresh = mark[w] != stamp;
                mark[w] = stamp;
                if (Store) {
                    out[size] = w;
                    size += fresh;
                } else {
                    n += fresh;
                }
            }
        }
        if (Store) {
            count[v] = static_cast<uint32_t>(size - first);
            mark[v] = Mark();
            for (std::size_t j = first; j < size; ++j) mark[out[j]] = Mark();
        }
    }
    if (Store) run->size = size;
    return n;
}

// The lists of every vertex, in parts of consecutive vertices on threads,
// each part with its own marks. Lists that could not be held are counted
// first, so the error comes before they are taken.
void BuildVertexVertices(const CornerTable& faces, uint64_t bound, uint64_t capacity, AdjacencyLists* out)
{
    const uint32_t np = out->nPoints;
    if (bound > capacity) {
        uint32_t* mark = static_cast<uint32_t*>(MeshCalloc(np, sizeof(uint32_t), kContext));
        const uint64_t n = WalkVertexVertices<false>(faces, *out, 0, np, mark, nullptr, nullptr);
        std::free(mark);
        if (n > capacity) TooLarge("vertex neighbour lists", n, capacity, faces.Begin(out->nFaces));
    }
    const AdjacencyLists& lists = *out;
    auto fill = [&](uint32_t begin, uint32_t end, PartRun* run, uint32_t* count) {
        Listed* mark = static_cast<Listed*>(TryScratchGrow(nullptr, np ? np : 1));
        const bool done = mark && WalkVertexVertices<true>(faces, lists, begin, end, mark, run, count) != UINT64_MAX;
        ScratchFree(mark);
        return done;
    };
    // A closed surface of triangles has about six neighbours a vertex.
    uint32_t* off = nullptr;
    uint32_t* list = nullptr;
    ListsInParts(np, kItemsPerListPart, 6, fill, &off, &list);
    out->vertexVertexOffset = off;
    out->vertexVertex = list;
}

// Entries that the edge neighbour lists can have at most, each bound finer
// and dearer than the one before, until one fits: from the vertex face lists'
// lengths alone (neighbours share a corner, so no face has more of them than
// the other entries of its corners' lists); from the shorter list of each
// pair of a face's vertices; from the faces that each pair of vertices really
// shares.
uint64_t FaceFaceBound(const CornerTable& faces, const std::vector<uint8_t>& repeats, uint64_t capacity,
                       const AdjacencyLists& lists)
{
    const uint32_t nf = lists.nFaces;
    uint64_t bound = 0;
    for (uint32_t v = 0; v < lists.nPoints; ++v) {
        const uint64_t d = lists.VertexFaces(v).size();
        bound += d * (d ? d - 1 : 0);
    }
    if (bound <= capacity) return bound;
    // Then per face: the other faces of the shorter list of each pair of its
    // vertices (of each corner's list, for a face naming a vertex twice).
    bound = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const Corners f = faces[i];
        for (int a = 0; a < f.nVertex; ++a) {
            const uint64_t da = lists.VertexFaces(f.pVertex[a]).size();
            if (repeats[i]) {
                bound += 2 * da;
                continue;
            }
            for (int b = 0; b < a; ++b) {
                const uint64_t db = lists.VertexFaces(f.pVertex[b]).size();
                bound += 2 * ((da < db ? da : db) - 1);
            }
        }
    }
    if (bound <= capacity) return bound;
    // Each pair of vertices counted once, by the first face that names both:
    // its faces are all edge neighbours of each other at most.
    bound = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const Corners f = faces[i];
        for (int a = 0; a < f.nVertex; ++a) {
            if (repeats[i]) {
                bound += 2 * uint64_t(lists.VertexFaces(f.pVertex[a]).size());
                continue;
            }
            for (int b = 0; b < a; ++b) {
                const uint64_t shared = FacesOfPairFrom(lists, f.pVertex[a], f.pVertex[b], i);
                bound += shared * (shared ? shared - 1 : 0);
            }
        }
    }
    return bound;
}

// What the adjacency lists can index: 32-bit entries.
uint64_t ListCapacity()
{
    return UINT32_MAX;
}

// The entries that the lists of a mesh of `corners` corners may have in all,
// by its memory budget (support/MemoryBudget.h), within `capacity`.
uint64_t BudgetedEntries(uint64_t corners, uint64_t capacity)
{
    const uint64_t entries = MemoryBudgetFor(corners) / sizeof(uint32_t);
    return entries < capacity ? entries : capacity;
}

} // namespace

namespace {

void BuildLists(const FACE_PLY* faces, int nFaces, int nPoints, AdjacencyLists* out, AdjacencyWalk how)
{
    const uint32_t nf = nFaces > 0 ? static_cast<uint32_t>(nFaces) : 0;
    const uint32_t np = nPoints > 0 ? static_cast<uint32_t>(nPoints) : 0;
    out->nFaces = nf;
    out->nPoints = np;
    const uint64_t capacity = ListCapacity();
    std::vector<uint8_t> repeats(nf);
    CornerTable corners;
    SlotCounts slots;
    const FaceCounts counts = ReadCorners(faces, nf, np, capacity, how, &repeats, &corners, &slots);
    // The three kinds share the budget, each checked against what the ones
    // before it left, before it is taken.
    uint64_t room = BudgetedEntries(counts.corners, capacity);
    if (counts.corners > room) {
        slots.Free();
        TooLarge("vertex face lists", counts.corners, room, counts.corners);
    }
    room -= counts.corners;
    {
        // The groupings' block goes before the vertex neighbour lists are
        // built, the build's peak.
        KeyScratch scratch;
        BuildVertexFaces(corners, nf, np, counts.corners, !counts.inParts, &slots, &scratch, out);
        const uint64_t faceFaceBound = FaceFaceBound(corners, repeats, room, *out);
        if (faceFaceBound > room) TooLarge("edge neighbour lists", faceFaceBound, room, counts.corners);
        // Pair keys cost n (n - 1) / 2 a face: for the usual small faces only,
        // and only where one thread's corner walks would wait on scattered
        // lists.
        const bool byPairKeys = !counts.inParts && !counts.anyRepeats && counts.vertexPairs <= 4 * counts.corners;
        if (!byPairKeys || !BuildFaceFacesByPairKeys(corners, nf, faceFaceBound, &scratch, out)) {
            // Face by face on threads, unless a crowded corner meets faces that
            // name a vertex twice: the walk in face order takes those.
            if (!counts.anyRepeats || AllCornersNarrow(*out))
                BuildFaceFacesFaceByFace(corners, nf, counts.scattered, out);
            else
                BuildFaceFaces(corners, nf, repeats, room, out);
        }
    }
    std::vector<uint8_t>().swap(repeats);
    room -= out->faceFaceOffset[nf] < room ? out->faceFaceOffset[nf] : room;
    BuildVertexVertices(corners, counts.orderedPairs, room, out);
    out->pointOrder = BuildPointOrder(*out);
    out->users = NewIndices(1);
    *out->users = 1;
}

} // namespace

void BuildAdjacency(const FACE_PLY* faces, int nFaces, int nPoints, AdjacencyLists* out, AdjacencyWalk how)
{
    try {
        BuildLists(faces, nFaces, nPoints, out, how);
    } catch (...) {
        // A kind refused (or memory refused) after others were built: none is kept.
        for (uint32_t* block : {out->faceFaceOffset, out->faceFace, out->vertexFaceOffset, out->vertexFace,
                                out->vertexVertexOffset, out->vertexVertex, out->pointOrder, out->users})
            std::free(block);
        *out = AdjacencyLists();
        throw;
    }
}

void CopyAdjacency(const AdjacencyLists& from, AdjacencyLists* to)
{
    if (&from == to) return;
    const AdjacencyLists shared = from;
    ++*shared.users;
    FreeAdjacency(to);
    *to = shared;
}

void FreeAdjacency(AdjacencyLists* lists)
{
    if (lists->users && --*lists->users == 0) {
        std::free(lists->faceFaceOffset);
        std::free(lists->faceFace);
        std::free(lists->vertexFaceOffset);
        std::free(lists->vertexFace);
        std::free(lists->vertexVertexOffset);
        std::free(lists->vertexVertex);
        std::free(lists->pointOrder);
        std::free(lists->users);
    }
    *lists = AdjacencyLists();
}
