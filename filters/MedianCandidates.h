#ifndef TORVANE_FILTERS_MEDIANCANDIDATES_H
#define TORVANE_FILTERS_MEDIANCANDIDATES_H

#include <cstddef>
#include <cstdint>

#include "mesh/Adjacency.h"
#include "support/FourLanes.h"
#include "support/Prefetch.h"
#include "ply/readPLY.h"

// The candidates of every face in the median filter of face normals, kept so
// that passes after the first need not gather them again. The list of a face
// with edge neighbours holds every other face that names one of its corners,
// each once: first its edge neighbours in their list's order, then the rest in
// order of first occurrence (corners in slot order, each corner's faces
// ascending). The weighted filter counts the first entries twice. A face
// without edge neighbours has an empty list.
//
// Lists are stored in 16-bit units, the candidates of a face being mostly
// close to it in the face order: a narrow list holds one unit per candidate,
// its signed distance from the face; a wide one two units per candidate, the
// low and high halves of its index. Bit 31 of offset[f] marks list f wide;
// the low 31 bits of offset[f] and offset[f + 1] bound its units, and kSlack
// spare units follow the last list. Both blocks are malloc'd and owned; both
// null means no lists.
//
// Lists built in slot order (filters/MedianOrder.h) are indexed by slot
// instead (until IndexListsByFace): list s is that of the face at slot s, so
// that lists of faces close in the working storage lie close in the block
// too.
struct CandidateLists {
    uint32_t nFaces = 0;
    uint32_t* offset = nullptr;
    uint16_t* unit = nullptr;
    uint32_t longest = 0;  // the candidates of the longest list
    bool bySlot = false;   // indexed by slot

    static const uint32_t kWide = 0x80000000u;
    static const uint32_t kSlack = 8;  // spare units after the last list

    bool Present() const { return offset != nullptr; }

    // Writes the candidates of face f to out and returns their number. out
    // must hold that number rounded up to a multiple of 8: narrow lists are
    // written in whole groups of 8, and what follows the candidates is junk.
    // base is where narrow distances count from: f itself, or f's slot for
    // lists built with slots.
    uint32_t Unpack(uint32_t f, uint32_t* out) const { return Unpack(f, f, out); }
    uint32_t Unpack(uint32_t f, uint32_t base, uint32_t* out) const { return UnpackRange(offset[f], offset[f + 1], base, out); }
    // The list that starts at offset `from` (with its wide bit) and ends at
    // offset `to`.
    uint32_t UnpackRange(uint32_t from, uint32_t to, uint32_t base, uint32_t* out) const
    {
        const uint32_t first = from & ~kWide, last = to & ~kWide;
        const uint16_t* u = unit + first;
        if (from & kWide) {
            const uint32_t n = (last - first) / 2;
            for (uint32_t i = 0; i < n; ++i) out[i] = uint32_t(u[2 * i]) | (uint32_t(u[2 * i + 1]) << 16);
            return n;
        }
        const uint32_t n = last - first;
#if defined(TORVANE_FOUR_LANES)
        // Reads up to 7 units past the list: the block ends in kSlack spare units.
        const __m128i origin = _mm_set1_epi32(static_cast<int32_t>(base));
        for (uint32_t i = 0; i < n; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            // Each unit into the high half of a lane, then shifted down with its sign.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi32(origin, lo));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_add_epi32(origin, hi));
        }
#else
        for (uint32_t i = 0; i < n; ++i) out[i] = base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u[i])));
#endif
        return n;
    }
    // The number of candidates of face f.
    uint32_t Count(uint32_t f) const { return CountRange(offset[f], offset[f + 1]); }
    // The face below which every list from f on is written: all of them.
    uint32_t WrittenFrom(uint32_t) const { return nFaces; }
    // Where the list of face f, at slot s, is stored.
    uint32_t ListOf(uint32_t f, uint32_t s) const { return bySlot ? s : f; }
    static uint32_t CountRange(uint32_t from, uint32_t to)
    {
        const uint32_t n = (to & ~kWide) - (from & ~kWide);
        return from & kWide ? n / 2 : n;
    }
};

// Gathers the candidates of one face at a time, in the lists' order, for
// meshes whose lists are not kept.
class CandidateWalk {
public:
    // One bit a face, set while the face is among the candidates of the
    // Gather under way (or is its face), cleared as it ends: the marks of
    // every part on threads, each over all the faces, take an eighth of a
    // byte a face apiece and mostly stay in their cores' caches.
    using MarkWord = uint64_t;
    static std::size_t MarkWords(uint32_t nFaces) { return (std::size_t(nFaces) + 63) / 64; }

    // For the faces of adjacency (present); it must outlive the walk.
    explicit CandidateWalk(const AdjacencyLists& adjacency);
    // The same with marks of its caller's (MarkWords(nFaces) words, zeroed,
    // kept for this walk alone): allocates nothing.
    CandidateWalk(const AdjacencyLists& adjacency, MarkWord* marks);
    ~CandidateWalk();
    CandidateWalk(const CandidateWalk&) = delete;
    CandidateWalk& operator=(const CandidateWalk&) = delete;

    // Room that Gather needs for face j: its edge neighbours and every entry
    // of its corners' face lists.
    std::size_t Room(const FACE_PLY& face, uint32_t j) const;
    // Writes the candidates of face j (built from faces) to out, which holds
    // Room(faces[j], j) entries, and returns their number.
    uint32_t Gather(const FACE_PLY* faces, uint32_t j, uint32_t* out);

private:
    const AdjacencyLists& adjacency;
    MarkWord* visited;  // bit f set: f is already a candidate of j, or is j
    bool owned;
};

// The budget of the kept lists: at most kCandidateUnitsPerFace units (128
// bytes) per face of the mesh on average, plus kCandidateUnitsExtra, as
// bounded from the counts before anything is gathered (every entry of a
// face's corner lists, two units each), and never past what the 31-bit
// offsets address. A regular mesh needs at most 36 units a face by that
// bound; a fan of more than about 200 triangles, or a mesh whose corners
// average well over ten faces, goes beyond, and its candidates are gathered
// again every pass, with the same results; so are they when the lists would
// pass the mesh's memory budget (support/MemoryBudget.h).
const uint64_t kCandidateUnitsPerFace = 64;
const uint64_t kCandidateUnitsExtra = uint64_t(1) << 16;

// Whether the lists of these faces stay within the budget.
bool CandidateListsWithinBudget(const FACE_PLY* faces, const AdjacencyLists& adjacency);

// Builds the lists of the faces described by adjacency (which must be present
// and built from these faces). With slot (a permutation of the faces, see
// filters/MedianOrder.h), list f holds the slots of f's candidates in the same
// order, narrow ones counted from slot[f]; lists stay indexed by face.
// out must hold no lists. With faceAtSlot as well (its inverse), the lists
// are gathered in slot order and indexed by slot. Memory that cannot be had,
// or lists longer than 2^31 - 1 units in all, end the process with status 1.
void BuildCandidateLists(const FACE_PLY* faces, const AdjacencyLists& adjacency, CandidateLists* out,
                         const uint32_t* slot = nullptr, const uint32_t* faceAtSlot = nullptr);

// Blocks of per-face records, floatsPerFace floats a face, that a build's
// parts zero for their own faces (null planes are left alone).
struct FaceRecordPlanes {
    float* plane[2] = {nullptr, nullptr};
    std::size_t floatsPerFace = 0;
};

// The same lists, written by parts of consecutive faces on worker threads
// while the caller goes on, so that a first median pass can filter the faces
// whose lists are done while later ones are still being gathered. Every
// block is taken on the calling thread. The faces' indices and the adjacency
// must stay as they are until the object ends.
//
// With slotOrder and faceAtSlot (a permutation of the faces as Start's slot,
// which must be the same, and its inverse, the faces in slot order; both
// must outlive the object), the lists are gathered in slot order and indexed
// by slot, and f below is a slot: on a file whose numbering scatters
// neighbours, each face's corners and candidates then lie near the previous
// face's, in cache.
class CandidateListsBuild {
public:
    // Counts the lists' needs, allocating nothing. Lists longer than
    // 2^31 - 1 units in all end the process with status 1.
    CandidateListsBuild(const FACE_PLY* faces, const AdjacencyLists& adjacency, bool budgeted,
                        const uint32_t* slotOrder = nullptr, const uint32_t* faceAtSlot = nullptr);
    ~CandidateListsBuild();
    CandidateListsBuild(const CandidateListsBuild&) = delete;
    CandidateListsBuild& operator=(const CandidateListsBuild&) = delete;

    // False when budgeted and the needs pass the budget: nothing more may
    // then be asked.
    bool WithinBudget() const { return within; }
    // Whether the lists are gathered in slot order.
    bool InSlotOrder() const { return faceAtSlot != nullptr; }
    // CandidateLists' ListOf.
    uint32_t ListOf(uint32_t f, uint32_t s) const { return faceAtSlot ? s : f; }
    // Takes the blocks and starts writing the lists, slot as for
    // BuildCandidateLists (it must outlive the object). Once. With records
    // (which the caller leaves alone until Finish), each part then zeroes its
    // faces' records, so that their page faults (a first pass takes them as
    // a rule) are taken on the workers.
    void Start(const uint32_t* slot, const FaceRecordPlanes& records = FaceRecordPlanes());
    // CandidateLists' Count and Unpack, for lists not yet closed up: each
    // waits for the list of f to be written. f never goes below one asked
    // for before.
    uint32_t Count(uint32_t f)
    {
        Reach(f);
        return CandidateLists::CountRange(lists.offset[f], End(f));
    }
    // Waits for the list of f and returns the face below which the lists
    // from f on are written, all of them read from their faces' records by
    // then; f as for Count.
    uint32_t WrittenFrom(uint32_t f)
    {
        Reach(f);
        return readyEnd;
    }
    uint32_t Unpack(uint32_t f, uint32_t* out) { return Unpack(f, f, out); }
    uint32_t Unpack(uint32_t f, uint32_t base, uint32_t* out)
    {
        Reach(f);
        // Cache lines just written on another core take a while to come
        // over: the lists some faces on are prefetched now.
        if (f + kAhead < readyEnd) {
            Prefetch(lists.unit + (lists.offset[f + kAhead] & ~CandidateLists::kWide));
            Prefetch(lists.offset + f + 2 * kAhead);
        }
        return lists.UnpackRange(lists.offset[f], End(f), base, out);
    }
    // Waits for every part and hands the lists over, closed up in their
    // block (which then shrinks to them), to out (which must hold none).
    // Once, after Start.
    void Finish(CandidateLists* out);

private:
    static const uint32_t kAhead = 16;
    void Reach(uint32_t f)
    {
        if (f >= readyEnd) WaitPast(f);
    }
    // Where list f ends: a part's last list ends where its part wrote up to.
    uint32_t End(uint32_t f) const { return f + 1 == readyLast ? readyEndOffset : lists.offset[f + 1]; }
    void WaitPast(uint32_t f);
    void BuildPart(std::size_t p) const;
    void Join();

    const FACE_PLY* faces;
    const AdjacencyLists& adjacency;
    const uint32_t* faceAtSlot;
    const uint32_t* slot = nullptr;
    FaceRecordPlanes records;
    bool within = false;
    uint64_t units = 0;  // the block's size: every part's bound and room to read past it
    CandidateLists lists;  // the blocks being written, with gaps between parts
    std::size_t parts = 0;
    struct Part;
    Part* part = nullptr;
    bool running = false;
    // The part that holds the lists being read, up to face readyLast: faces
    // below readyEnd are written, and the part's last list ends at
    // readyEndOffset once the part is done.
    std::size_t readyPart = 0;
    uint32_t readyEnd = 0, readyLast = 0;
    uint32_t readyEndOffset = 0;
};

// Lists indexed by slot made indexed by face, the same lists unit for unit
// (slot as given to their build); lists indexed by face stay as they are.
// A later pass walks the lists in index order: indexed by slot, each would
// be a miss. The new block is taken before the old one is freed.
void IndexListsByFace(CandidateLists* lists, const uint32_t* slot);

// Frees both blocks and leaves no lists. Safe to repeat.
void FreeCandidateLists(CandidateLists* lists);

#endif
