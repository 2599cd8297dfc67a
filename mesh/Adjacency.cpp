#include "mesh/Adjacency.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <unistd.h>

#include "mesh/CheckedAlloc.h"
#include "mesh/MeshFatal.h"
#include "mesh/Prefetch.h"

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

// Ends the process: lists of `entries` entries cannot be held.
[[noreturn]] void TooLarge(const char* what, uint64_t entries, uint64_t capacity)
{
    char reason[200];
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
struct CornerTable {
    uint32_t* off = nullptr;  // face i's corners are idx[off[i]] up to idx[off[i + 1]]
    uint32_t* idx = nullptr;

    Corners operator[](uint32_t i) const { return {idx + off[i], int(off[i + 1] - off[i])}; }
    ~CornerTable()
    {
        std::free(off);
        std::free(idx);
    }
};

// Whether face f names some vertex twice.
bool RepeatsCorner(const FACE_PLY& f)
{
    for (int a = 1; a < f.nVertex; ++a)
        for (int b = 0; b < a; ++b)
            if (f.pVertex[a] == f.pVertex[b]) return true;
    return false;
}

// The faces of each vertex, once per slot that names it: a counting sort by
// vertex of the (vertex, face) pairs, faces in ascending order. The same walk
// marks the faces that name a vertex twice and bounds the vertex neighbour
// lists by the face sizes; the lists' total is checked before they are taken.
void BuildVertexFaces(const FACE_PLY* faces, uint32_t nf, uint32_t np, uint64_t capacity,
                      std::vector<uint8_t>* repeats, uint64_t* vertexVertexBound, CornerTable* table,
                      AdjacencyLists* out)
{
    uint32_t* off = static_cast<uint32_t*>(MeshCalloc(std::size_t(np) + 1, sizeof(uint32_t), kContext));
    uint64_t total = 0, pairs = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const FACE_PLY& f = faces[i];
        total += f.nVertex;
        pairs += uint64_t(f.nVertex) * (f.nVertex - 1u);
        (*repeats)[i] = RepeatsCorner(f);
        for (int k = 0; k < f.nVertex; ++k) ++off[f.pVertex[k] + 1];
    }
    if (total > capacity) {
        std::free(off);
        TooLarge("vertex face lists", total, capacity);
    }
    *vertexVertexBound = pairs;
    for (uint32_t v = 0; v < np; ++v) off[v + 1] += off[v];

    uint32_t* list = NewIndices(total);
    table->off = NewIndices(std::size_t(nf) + 1);
    table->idx = NewIndices(total);
    // off[v] serves as the write cursor of v, then ends as the start of v + 1.
    uint32_t corner = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const FACE_PLY& f = faces[i];
        table->off[i] = corner;
        for (int k = 0; k < f.nVertex; ++k) {
            list[off[f.pVertex[k]]++] = i;
            table->idx[corner++] = f.pVertex[k];
        }
    }
    table->off[nf] = corner;
    for (uint32_t v = np; v > 0; --v) off[v] = off[v - 1];
    off[0] = 0;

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
    // the corners 16 faces on and the lists of those 8 on are asked for ahead.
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
        for (std::size_t t = 0; t < nSeen; ++t) {
            const uint32_t d = seen[t];
            if (pairs[d] == 2) {
                // Found from here when later; an earlier face that names no
                // vertex twice did not look for this one, an earlier one
                // that does has found it already.
                if (d > i)
                    *last++ = d;
                else if (!repeats[d])
                    backward.emplace_back(d, i);
            }
            pairs[d] = 0;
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
    if (total > capacity) TooLarge("edge neighbour lists", total, capacity);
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

// Neighbouring vertices in order of first occurrence: the faces of v in
// ascending order, each face's slots in order, with a mark per vertex.
// Without Store, only counts them.
template <bool Store>
uint64_t WalkVertexVertices(const CornerTable& faces, const AdjacencyLists& lists, uint32_t* mark, uint32_t* off,
                            uint32_t* out)
{
    const uint32_t np = lists.nPoints;
    const uint32_t* vfOff = lists.vertexFaceOffset;
    const uint32_t* vf = lists.vertexFace;
    uint64_t n = 0;
    // The faces' corner bounds twice kPrefetchEntries entries on and their
    // corners kPrefetchEntries on are asked for ahead, each once.
    const std::size_t total = vfOff[np];
    for (uint32_t v = 0; v < np; ++v) {
        if (Store) off[v] = static_cast<uint32_t>(n);
        const uint32_t begin = vfOff[v], end = vfOff[v + 1];
        const std::size_t aheadEnd = std::min<std::size_t>(end + kPrefetchEntries, total);
        for (std::size_t e = begin + kPrefetchEntries; e < aheadEnd; ++e) {
            if (e + kPrefetchEntries < total) Prefetch(faces.off + vf[e + kPrefetchEntries]);
            Prefetch(faces.idx + faces.off[vf[e]]);
        }
        // Stamp v + 1 marks the vertices already listed for v, v itself included.
        const uint32_t stamp = v + 1;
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
            for (int k = 0; k < corners; ++k) {
                const uint32_t w = idx[k];
                if (mark[w] != stamp) {
                    mark[w] = stamp;
                    if (Store) out[n] = w;
                    ++n;
                }
            }
        }
    }
    if (Store) off[np] = static_cast<uint32_t>(n);
    return n;
}

// The lists of every vertex, in one block sized before it is taken: by the
// bound from the face sizes where that fits, by a counting walk otherwise.
void BuildVertexVertices(const CornerTable& faces, uint64_t bound, uint64_t capacity, AdjacencyLists* out)
{
    const uint32_t np = out->nPoints;
    uint32_t* mark = static_cast<uint32_t*>(MeshCalloc(np, sizeof(uint32_t), kContext));
    uint64_t room = bound;
    if (room > capacity) {
        room = WalkVertexVertices<false>(faces, *out, mark, nullptr, nullptr);
        if (room > capacity) TooLarge("vertex neighbour lists", room, capacity);
        std::memset(mark, 0, std::size_t(np) * sizeof(uint32_t));
    }
    uint32_t* off = NewIndices(std::size_t(np) + 1);
    uint32_t* list = NewIndices(static_cast<std::size_t>(room));
    const uint64_t n = WalkVertexVertices<true>(faces, *out, mark, off, list);
    std::free(mark);
    out->vertexVertexOffset = off;
    // Handed over at its final size.
    out->vertexVertex = static_cast<uint32_t*>(MeshRealloc(list, static_cast<std::size_t>(n), sizeof(uint32_t), kContext));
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

// What the adjacency lists can index: 32-bit entries, and no more than this
// machine's memory could hold.
uint64_t ListCapacity()
{
    uint64_t capacity = UINT32_MAX;
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        const uint64_t entries = uint64_t(pages) * uint64_t(pageSize) / sizeof(uint32_t);
        capacity = entries < capacity ? entries : capacity;
    }
#endif
    return capacity;
}

} // namespace

void BuildAdjacency(const FACE_PLY* faces, int nFaces, int nPoints, AdjacencyLists* out)
{
    const uint32_t nf = nFaces > 0 ? static_cast<uint32_t>(nFaces) : 0;
    const uint32_t np = nPoints > 0 ? static_cast<uint32_t>(nPoints) : 0;
    out->nFaces = nf;
    out->nPoints = np;
    const uint64_t capacity = ListCapacity();
    std::vector<uint8_t> repeats(nf);
    uint64_t vertexVertexBound = 0;
    CornerTable corners;
    BuildVertexFaces(faces, nf, np, capacity, &repeats, &vertexVertexBound, &corners, out);
    const uint64_t faceFaceBound = FaceFaceBound(corners, repeats, capacity, *out);
    if (faceFaceBound > capacity) TooLarge("edge neighbour lists", faceFaceBound, capacity);
    BuildFaceFaces(corners, nf, repeats, capacity, out);
    BuildVertexVertices(corners, vertexVertexBound, capacity, out);
    out->users = NewIndices(1);
    *out->users = 1;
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
        std::free(lists->users);
    }
    *lists = AdjacencyLists();
}
