#include "filters/MedianCandidates.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "support/MemoryBudget.h"
#include "support/CheckedAlloc.h"
#include "support/InParallel.h"
#include "mesh/MeshFatal.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

} // namespace

CandidateWalk::CandidateWalk(const AdjacencyLists& lists)
    : adjacency(lists), visited(static_cast<MarkWord*>(MeshCalloc(MarkWords(lists.nFaces), sizeof(MarkWord), kContext))),
      owned(true)
{
}

CandidateWalk::CandidateWalk(const AdjacencyLists& lists, MarkWord* marks) : adjacency(lists), visited(marks), owned(false)
{
}

CandidateWalk::~CandidateWalk()
{
    if (owned) std::free(visited);
}

std::size_t CandidateWalk::Room(const FACE_PLY& face, uint32_t j) const
{
    std::size_t room = adjacency.FaceFaces(j).size();
    for (int k = 0; k < face.nVertex; ++k) room += adjacency.VertexFaces(face.pVertex[k]).size();
    return room;
}

uint32_t CandidateWalk::Gather(const FACE_PLY* faces, uint32_t j, uint32_t* out)
{
    const FACE_PLY& face = faces[j];
    auto set = [this](uint32_t f) { visited[f >> 6] |= MarkWord(1) << (f & 63); };
    set(j);
    uint32_t n = 0;
    // The edge neighbours first: they are corner faces too, so the walk below
    // skips them.
    for (uint32_t f : adjacency.FaceFaces(j)) {
        set(f);
        out[n++] = f;
    }
    for (int k = 0; k < face.nVertex; ++k) {
        for (uint32_t f : adjacency.VertexFaces(face.pVertex[k])) {
            // Written always, kept only when new: cheaper than a branch that
            // half of the entries take.
            MarkWord& word = visited[f >> 6];
            const MarkWord bit = MarkWord(1) << (f & 63);
            const uint32_t fresh = (word & bit) == 0;
            word |= bit;
            out[n] = f;
            n += fresh;
        }
    }
    // The bits set are those of j and the candidates.
    visited[j >> 6] = 0;
    for (uint32_t i = 0; i < n; ++i) visited[out[i] >> 6] = 0;
    return n;
}

namespace {

// What the lists of a part need at most.
struct PartNeeds {
    uint64_t units = 0;
    std::size_t room = 0;
};

// In slot order on a file whose numbering scatters neighbours, the faces at
// the next slots are a miss each (their records, corner indices and edge
// lists), their corners and the slots of their corners' faces only where
// the faces before did not have them: a chain of dependent misses per face,
// taken some faces ahead a link at a time. Always inlined: GCC 12 drops
// calls to a function that only prefetches, as if it did nothing.
inline __attribute__((always_inline)) void PrefetchInSlotOrder(const FACE_PLY* faces, const AdjacencyLists& adjacency,
                                                               const uint32_t* faceAtSlot, const uint32_t* slot, uint32_t i,
                                                               uint32_t last)
{
    const uint32_t kRecord = 40, kCorners = 30, kOffsets = 20, kLists = 10, kSlots = 4;
    if (i + kRecord < last) {
        Prefetch(faces + faceAtSlot[i + kRecord]);
        Prefetch(adjacency.faceFaceOffset + faceAtSlot[i + kRecord]);
    }
    if (i + kCorners < last) {
        const uint32_t a = faceAtSlot[i + kCorners];
        Prefetch(faces[a].pVertex);
        Prefetch(adjacency.faceFace + adjacency.faceFaceOffset[a]);
    }
    if (i + kOffsets < last) {
        const FACE_PLY& a = faces[faceAtSlot[i + kOffsets]];
        for (int k = 0; k < a.nVertex; ++k) Prefetch(adjacency.vertexFaceOffset + a.pVertex[k]);
    }
    if (i + kLists < last) {
        const FACE_PLY& a = faces[faceAtSlot[i + kLists]];
        for (int k = 0; k < a.nVertex; ++k) Prefetch(adjacency.vertexFace + adjacency.vertexFaceOffset[a.pVertex[k]]);
    }
    if (i + kSlots < last) {
        const FACE_PLY& a = faces[faceAtSlot[i + kSlots]];
        for (int k = 0; k < a.nVertex; ++k)
            for (uint32_t f : adjacency.VertexFaces(a.pVertex[k])) Prefetch(slot + f);
    }
}

// The part of `parts` over nf items that holds item s.
std::size_t PartOf(uint32_t s, uint32_t nf, std::size_t parts)
{
    std::size_t p = static_cast<std::size_t>(uint64_t(s) * parts / nf);
    while (p + 1 < parts && PartBegin(nf, parts, p + 1) <= s) ++p;
    while (p > 0 && PartBegin(nf, parts, p) > s) --p;
    return p;
}

// Adds what the lists of faces [first, last) need at most to byPart[0]:
// two units for every entry of the corner lists of each face with edge
// neighbours, and the room of the largest walk among them; with slot, each
// face's needs to byPart[p] instead, p the part of `parts` that holds its
// slot. Faces are counted in index order either way: in slot order each is
// a chain of misses. Stops counting once the units pass stopAbove.
void NeedsOf(const FACE_PLY* faces, const AdjacencyLists& adjacency, uint32_t first, uint32_t last, uint64_t stopAbove,
             const uint32_t* slot, std::size_t parts, PartNeeds* byPart)
{
    uint64_t units = 0;
    for (uint32_t j = first; j < last && units <= stopAbove; ++j) {
        const std::size_t edges = adjacency.FaceFaces(j).size();
        if (edges == 0) continue;
        std::size_t corners = 0;
        const FACE_PLY& face = faces[j];
        for (int k = 0; k < face.nVertex; ++k) corners += adjacency.VertexFaces(face.pVertex[k]).size();
        PartNeeds& needs = byPart[slot ? PartOf(slot[j], adjacency.nFaces, parts) : 0];
        needs.units += 2 * uint64_t(corners);
        needs.room = std::max(needs.room, edges + corners);
        units += 2 * uint64_t(corners);
    }
}

} // namespace

namespace {

// Gives the whole pages inside [from, from + bytes) of a malloc'd block back
// to the system, which hands them out zeroed when they are touched again.
// Only advice: elsewhere they stay as they are.
void ReleasePages(void* from, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_DONTNEED)
    const std::uintptr_t page = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(from) + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
    (void)from;
    (void)bytes;
#endif
}

// How many faces a part writes between two reports of its progress.
const uint32_t kReportEvery = 256;

// Writes the lists at [first, last) (of those faces, or of the faces at
// those slots with faceAtSlot) from units + origin on, offsets counted from
// origin, and returns the units written; marks (a face's worth, zeroed) and
// scratch (the part's room) are its own. Every kReportEvery lists it stores
// in readable the list below which every list is written. Allocates nothing,
// so it may run on any thread.
std::size_t BuildListsOfPart(const FACE_PLY* faces, const AdjacencyLists& adjacency, const uint32_t* slot,
                             const uint32_t* faceAtSlot, uint32_t first, uint32_t last, CandidateWalk::MarkWord* marks,
                             uint32_t* scratch, uint32_t* offset, uint16_t* units, std::size_t origin,
                             std::atomic<uint32_t>* readable)
{
    CandidateWalk walk(adjacency, marks);
    std::size_t size = origin;
    for (uint32_t i = first; i < last; ++i) {
        // List i - 1 ends where list i starts, final once i is done.
        if ((i - first) % kReportEvery == 0 && i > first) readable->store(i - 1, std::memory_order_release);
        offset[i] = static_cast<uint32_t>(size);
        if (faceAtSlot) PrefetchInSlotOrder(faces, adjacency, faceAtSlot, slot, i, last);
        const uint32_t j = faceAtSlot ? faceAtSlot[i] : i;
        if (adjacency.FaceFaces(j).empty()) continue;
        const uint32_t n = walk.Gather(faces, j, scratch);
        const uint32_t base = slot ? slot[j] : j;
        if (slot)
            for (uint32_t i = 0; i < n; ++i) scratch[i] = slot[scratch[i]];
        // Loops without an early end or a carried count, which the compiler
        // turns into lanes.
        uint32_t lowest = base, highest = base;
        for (uint32_t i = 0; i < n; ++i) {
            lowest = std::min(lowest, scratch[i]);
            highest = std::max(highest, scratch[i]);
        }
        const bool narrow = int64_t(lowest) - int64_t(base) >= INT16_MIN && int64_t(highest) - int64_t(base) <= INT16_MAX;
        uint16_t* const u = units + size;
        if (narrow) {
            // The low half of the difference modulo 2^32 is the 16-bit signed distance.
            for (uint32_t i = 0; i < n; ++i) u[i] = static_cast<uint16_t>(scratch[i] - base);
            size += n;
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                u[2 * i] = static_cast<uint16_t>(scratch[i] & 0xFFFFu);
                u[2 * i + 1] = static_cast<uint16_t>(scratch[i] >> 16);
            }
            size += 2 * std::size_t(n);
            offset[i] |= CandidateLists::kWide;
        }
    }
    return size - origin;
}

// Units below this many a piece of a copy are not worth a thread of their own.
const std::size_t kUnitsPerPiece = std::size_t(1) << 18;

// Faces below this many a part are not worth a thread of their own.
const std::size_t kFacesPerPart = 1 << 14;
// Below this many faces the lists are gathered by one worker while the
// caller filters: in three parts on three workers a 50k-face mesh's first
// pass took 1.2-1.3x the time of one (the lists written in more cores'
// caches than the filtering can read them from).
const std::size_t kFacesForParts = 1 << 16;

} // namespace

struct CandidateListsBuild::Part {
    uint32_t first = 0, last = 0;
    PartNeeds needs;
    std::size_t origin = 0;  // where its region starts
    CandidateWalk::MarkWord* marks = nullptr;
    uint32_t* scratch = nullptr;
    // Lists below this face are written; the part's last one only once the
    // part is done, its end then in endOffset.
    std::atomic<uint32_t> readable{0};
    uint32_t endOffset = 0;
    std::size_t used = 0;
};

CandidateListsBuild::CandidateListsBuild(const FACE_PLY* faces_, const AdjacencyLists& adjacency_, bool budgeted,
                                         const uint32_t* slotOrder, const uint32_t* faceAtSlot_)
    : faces(faces_), adjacency(adjacency_), faceAtSlot(faceAtSlot_)
{
    const uint32_t nf = adjacency.nFaces;
    // Parts of consecutive faces gather on threads of their own, each into
    // its own region of one block, sized by the bound of its faces, with
    // room for the unpacking's reads past a list; the regions are closed up
    // in order at the end. Only the pages written are ever touched. The
    // lists are the same whatever the number of parts.
    // The caller filters meanwhile: its core is not counted.
    parts = nf < kFacesForParts ? 1 : ParallelParts(nf, kFacesPerPart, 1);
    part = new Part[parts];
    for (std::size_t p = 0; p < parts; ++p) {
        part[p].first = static_cast<uint32_t>(PartBegin(nf, parts, p));
        part[p].last = static_cast<uint32_t>(PartBegin(nf, parts, p + 1));
        part[p].readable.store(part[p].first, std::memory_order_relaxed);
    }
    // Never more than the 31-bit offsets address; each part stops counting
    // past the budget, so a hostile mesh costs no more than the budget.
    const uint64_t addressable = ~CandidateLists::kWide - CandidateLists::kSlack;
    uint64_t budget = budgeted ? kCandidateUnitsPerFace * nf + kCandidateUnitsExtra : addressable;
    budget = budget < addressable ? budget : addressable;
    if (budgeted) {
        // Nor past the mesh's memory budget (support/MemoryBudget.h), two
        // bytes a unit: beyond it the candidates are gathered every pass.
        const uint64_t corners = adjacency.vertexFaceOffset[adjacency.nPoints];
        const uint64_t affordable = MemoryBudgetFor(corners) / sizeof(uint16_t);
        budget = budget < affordable ? budget : affordable;
    }
    // In slot order, the faces of each part of the index order count to
    // the parts that hold their slots.
    const uint32_t* const by = faceAtSlot ? slotOrder : nullptr;
    const std::size_t width = by ? parts : 1;
    std::vector<PartNeeds> byPart(parts * width);
    InParallel(parts, [&](std::size_t p) {
        NeedsOf(faces, adjacency, part[p].first, part[p].last, budget, by, parts, &byPart[p * width]);
    });
    for (std::size_t p = 0; p < parts; ++p)
        for (std::size_t r = 0; r < parts; ++r) {
            const PartNeeds& c = byPart[by ? r * width + p : p];
            part[p].needs.units += c.units;
            part[p].needs.room = std::max(part[p].needs.room, c.room);
            if (!by) break;
        }
    // Each part's count stops just past the budget, so the sums cannot wrap.
    uint64_t counted = 0, total = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        counted += part[p].needs.units;
        total += part[p].needs.units + CandidateLists::kSlack;
    }
    if (budgeted && counted > budget) return;
    if (total + CandidateLists::kSlack > ~CandidateLists::kWide)
        MeshFatalError(kContext, "mesh too large for its median candidate lists");
    within = true;
    units = total + CandidateLists::kSlack;
}

void CandidateListsBuild::Start(const uint32_t* slot_, const FaceRecordPlanes& records_)
{
    slot = slot_;
    records = records_;
    const uint32_t nf = adjacency.nFaces;
    // Every block a part uses is taken here, on the calling thread, so that
    // memory that cannot be had throws from there, not from a worker.
    lists.nFaces = nf;
    lists.offset = static_cast<uint32_t*>(MeshMalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));
    lists.unit = static_cast<uint16_t*>(MeshMalloc(static_cast<std::size_t>(units), sizeof(uint16_t), kContext));
    std::size_t origin = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        part[p].origin = origin;
        origin += static_cast<std::size_t>(part[p].needs.units) + CandidateLists::kSlack;
        part[p].marks = static_cast<CandidateWalk::MarkWord*>(
            MeshMalloc(CandidateWalk::MarkWords(nf), sizeof(CandidateWalk::MarkWord), kContext));
        part[p].scratch = static_cast<uint32_t*>(MeshMalloc(part[p].needs.room + 1, sizeof(uint32_t), kContext));
    }
    // With one part allowed, everything runs on the calling thread: the
    // lists first, then the filtering.
    if (MaxParallelParts() == 1 || UsableCores() == 1) {
        for (std::size_t p = 0; p < parts; ++p) BuildPart(p);
        return;
    }
    running = StartParts(
        parts, [](const void* self, std::size_t p) { static_cast<const CandidateListsBuild*>(self)->BuildPart(p); },
        this);
}

void CandidateListsBuild::BuildPart(std::size_t p) const
{
    Part& q = part[p];
    // Zeroed here, each part's at once, not all in turn on the calling thread.
    std::memset(q.marks, 0, CandidateWalk::MarkWords(adjacency.nFaces) * sizeof(CandidateWalk::MarkWord));
    q.used = BuildListsOfPart(faces, adjacency, slot, faceAtSlot, q.first, q.last, q.marks, q.scratch, lists.offset,
                              lists.unit, q.origin, &q.readable);
    q.endOffset = static_cast<uint32_t>(q.origin + q.used);
    q.readable.store(q.last, std::memory_order_release);
    const std::size_t floats = records.floatsPerFace;
    for (float* plane : records.plane)
        if (plane) std::memset(plane + floats * q.first, 0, floats * (q.last - q.first) * sizeof(float));
}

void CandidateListsBuild::WaitPast(uint32_t f)
{
    while (f >= part[readyPart].last) ++readyPart;
    const Part& q = part[readyPart];
    uint32_t readable = q.readable.load(std::memory_order_acquire);
    for (unsigned spins = 0; readable <= f; readable = q.readable.load(std::memory_order_acquire)) {
        // A part well under way reports within microseconds; a worker that
        // lost its core is given the caller's.
        if (++spins < 4096)
            CpuPause();
        else
            std::this_thread::yield();
    }
    readyEnd = readable;
    readyLast = q.last;
    // Written before the part reported its last face.
    if (readable == q.last) readyEndOffset = q.endOffset;
}

void CandidateListsBuild::Join()
{
    if (running) FinishParts();
    running = false;
}

CandidateListsBuild::~CandidateListsBuild()
{
    Join();
    for (std::size_t p = 0; p < parts; ++p) {
        std::free(part[p].marks);
        std::free(part[p].scratch);
    }
    delete[] part;
    FreeCandidateLists(&lists);
}

void CandidateListsBuild::Finish(CandidateLists* out)
{
    Join();
    for (std::size_t p = 0; p < parts; ++p) {
        std::free(part[p].marks);
        part[p].marks = nullptr;
    }
    // The parts' regions are closed up in the block itself, in order (a
    // region only ever moves down, past the regions already moved), and the
    // block then shrinks to them: a second block of the lists' size beside
    // the first would be the largest share of a first pass's peak. What a
    // region leaves behind past the lists moved so far is given back at
    // once, else the pages the moves fault in would come on top of it.
    std::vector<std::size_t> at(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) at[p + 1] = at[p] + part[p].used;
    const std::size_t size = at[parts];
    for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t from = part[p].origin, used = part[p].used;
        if (at[p] == from) continue;
        uint16_t* const to = lists.unit + at[p];
        const uint16_t* const source = lists.unit + from;
        if (at[p] + used <= from) {
            // Apart, as a rule: copied in pieces on threads, which fault in
            // their pages of the destination at the same time.
            const std::size_t pieces = ParallelParts(used, kUnitsPerPiece);
            InParallel(pieces, [&](std::size_t k) {
                const std::size_t begin = PartBegin(used, pieces, k), end = PartBegin(used, pieces, k + 1);
                std::memcpy(to + begin, source + begin, (end - begin) * sizeof(uint16_t));
            });
        } else {
            std::memmove(to, source, used * sizeof(uint16_t));
        }
        const std::size_t left = std::max(from, at[p + 1]);
        if (left < from + used) ReleasePages(lists.unit + left, (from + used - left) * sizeof(uint16_t));
    }
    for (uint32_t k = 0; k < CandidateLists::kSlack; ++k) lists.unit[size + k] = 0;
    uint16_t* const units = static_cast<uint16_t*>(MeshRealloc(lists.unit, size + CandidateLists::kSlack, sizeof(uint16_t), kContext));
    lists.unit = nullptr;
    uint32_t* const offset = lists.offset;
    std::vector<uint32_t> longest(parts, 0);
    InParallel(parts, [&](std::size_t p) {
        const Part& q = part[p];
        const uint32_t shift = static_cast<uint32_t>(q.origin - at[p]);
        // Each list measured before its start moves; a part's last one ends
        // where the part wrote up to.
        uint32_t most = 0;
        for (uint32_t j = q.first; j < q.last; ++j) {
            const uint32_t end = j + 1 == q.last ? q.endOffset : offset[j + 1];
            most = std::max(most, CandidateLists::CountRange(offset[j], end));
            offset[j] -= shift;
        }
        longest[p] = most;
    });
    offset[lists.nFaces] = static_cast<uint32_t>(size);
    out->nFaces = lists.nFaces;
    out->offset = offset;
    out->unit = units;
    out->longest = parts ? *std::max_element(longest.begin(), longest.end()) : 0;
    out->bySlot = faceAtSlot != nullptr;
    lists = CandidateLists();
}

bool CandidateListsWithinBudget(const FACE_PLY* faces, const AdjacencyLists& adjacency)
{
    return CandidateListsBuild(faces, adjacency, true).WithinBudget();
}

void BuildCandidateLists(const FACE_PLY* faces, const AdjacencyLists& adjacency, CandidateLists* out,
                         const uint32_t* slot, const uint32_t* faceAtSlot)
{
    CandidateListsBuild build(faces, adjacency, false, faceAtSlot ? slot : nullptr, faceAtSlot);
    build.Start(slot);
    build.Finish(out);
}

void IndexListsByFace(CandidateLists* lists, const uint32_t* slot)
{
    if (!lists->bySlot) return;
    const uint32_t nf = lists->nFaces;
    const uint32_t* const from = lists->offset;
    const uint16_t* const units = lists->unit;
    const uint32_t total = from[nf] & ~CandidateLists::kWide;
    uint32_t* const offset = static_cast<uint32_t*>(MeshMalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));
    uint16_t* const unit = static_cast<uint16_t*>(MeshMalloc(std::size_t(total) + CandidateLists::kSlack, sizeof(uint16_t), kContext));
    // The lists some faces on are a miss each: their offsets, then their units.
    const uint32_t kAhead = 16;
    uint32_t at = 0;
    for (uint32_t f = 0; f < nf; ++f) {
        if (f + 2 * kAhead < nf) Prefetch(from + slot[f + 2 * kAhead]);
        if (f + kAhead < nf) Prefetch(units + (from[slot[f + kAhead]] & ~CandidateLists::kWide));
        const uint32_t s = slot[f];
        const uint32_t first = from[s] & ~CandidateLists::kWide, last = from[s + 1] & ~CandidateLists::kWide;
        offset[f] = at | (from[s] & CandidateLists::kWide);
        std::memcpy(unit + at, units + first, (last - first) * sizeof(uint16_t));
        at += last - first;
    }
    offset[nf] = at;
    for (uint32_t k = 0; k < CandidateLists::kSlack; ++k) unit[at + k] = 0;
    std::free(lists->offset);
    std::free(lists->unit);
    lists->offset = offset;
    lists->unit = unit;
    lists->bySlot = false;
}

void FreeCandidateLists(CandidateLists* lists)
{
    std::free(lists->offset);
    std::free(lists->unit);
    *lists = CandidateLists();
}
