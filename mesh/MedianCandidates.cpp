#include "mesh/MedianCandidates.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/CheckedAlloc.h"
#include "mesh/InParallel.h"
#include "mesh/MeshFatal.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

} // namespace

CandidateWalk::CandidateWalk(const AdjacencyLists& lists)
    : adjacency(lists), visited(static_cast<uint32_t*>(MeshCalloc(lists.nFaces, sizeof(uint32_t), kContext))),
      owned(true)
{
}

CandidateWalk::CandidateWalk(const AdjacencyLists& lists, uint32_t* marks) : adjacency(lists), visited(marks), owned(false)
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
    const uint32_t stamp = j + 1;
    visited[j] = stamp;
    uint32_t n = 0;
    // The edge neighbours first: they are corner faces too, so the walk below
    // skips them.
    for (uint32_t f : adjacency.FaceFaces(j)) {
        visited[f] = stamp;
        out[n++] = f;
    }
    for (int k = 0; k < face.nVertex; ++k) {
        for (uint32_t f : adjacency.VertexFaces(face.pVertex[k])) {
            // Written always, kept only when new: cheaper than a branch that
            // half of the entries take.
            const bool fresh = visited[f] != stamp;
            visited[f] = stamp;
            out[n] = f;
            n += fresh;
        }
    }
    return n;
}

namespace {

// What the lists of faces [first, last) need at most: two units for every
// entry of the corner lists of each face with edge neighbours, and the room
// of the largest walk among them. Stops counting once the units pass
// stopAbove.
struct PartNeeds {
    uint64_t units = 0;
    std::size_t room = 0;
};

PartNeeds NeedsOf(const FACE_PLY* faces, const AdjacencyLists& adjacency, uint32_t first, uint32_t last,
                  uint64_t stopAbove)
{
    PartNeeds needs;
    for (uint32_t j = first; j < last && needs.units <= stopAbove; ++j) {
        const std::size_t edges = adjacency.FaceFaces(j).size();
        if (edges == 0) continue;
        std::size_t corners = 0;
        const FACE_PLY& face = faces[j];
        for (int k = 0; k < face.nVertex; ++k) corners += adjacency.VertexFaces(face.pVertex[k]).size();
        needs.units += 2 * uint64_t(corners);
        needs.room = std::max(needs.room, edges + corners);
    }
    return needs;
}

} // namespace

bool CandidateListsWithinBudget(const FACE_PLY* faces, const AdjacencyLists& adjacency)
{
    // Never more than the 31-bit offsets address.
    const uint64_t addressable = ~CandidateLists::kWide - CandidateLists::kSlack;
    uint64_t budget = kCandidateUnitsPerFace * adjacency.nFaces + kCandidateUnitsExtra;
    budget = budget < addressable ? budget : addressable;
    return NeedsOf(faces, adjacency, 0, adjacency.nFaces, budget).units <= budget;
}

namespace {

// Writes the lists of faces [first, last) from units + origin on, offsets
// counted from origin, and returns the units written; marks (a face's worth,
// zeroed) and scratch (the part's room) are its own. Allocates nothing, so
// it may run on any thread.
std::size_t BuildListsOfPart(const FACE_PLY* faces, const AdjacencyLists& adjacency, const uint32_t* slot,
                             uint32_t first, uint32_t last, uint32_t* marks, uint32_t* scratch, uint32_t* offset,
                             uint16_t* units, std::size_t origin)
{
    CandidateWalk walk(adjacency, marks);
    std::size_t size = origin;
    for (uint32_t j = first; j < last; ++j) {
        offset[j] = static_cast<uint32_t>(size);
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
            offset[j] |= CandidateLists::kWide;
        }
    }
    return size - origin;
}

// Faces below this many a part are not worth a thread of their own.
const std::size_t kFacesPerPart = 1 << 14;

} // namespace

void BuildCandidateLists(const FACE_PLY* faces, const AdjacencyLists& adjacency, CandidateLists* out,
                         const uint32_t* slot)
{
    const uint32_t nf = adjacency.nFaces;
    uint32_t* offset = static_cast<uint32_t*>(MeshMalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));
    // Parts of consecutive faces gather on threads of their own, each into
    // its own region of one block, sized by the bound of its faces; the
    // regions are then closed up in order. Only the pages written are ever
    // touched. The lists are the same whatever the number of parts.
    const std::size_t parts = ParallelParts(nf, kFacesPerPart);
    auto begin = [&](std::size_t p) { return static_cast<uint32_t>(PartBegin(nf, parts, p)); };
    std::vector<PartNeeds> needs(parts);
    InParallel(parts, [&](std::size_t p) { needs[p] = NeedsOf(faces, adjacency, begin(p), begin(p + 1), ~uint64_t(0)); });
    std::vector<uint64_t> region(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) region[p + 1] = region[p] + needs[p].units;
    const uint64_t limit = ~CandidateLists::kWide;
    if (region[parts] + CandidateLists::kSlack > limit)
        MeshFatalError(kContext, "mesh too large for its median candidate lists");
    // Every block a part uses is taken here, on the calling thread, so that
    // memory that cannot be had ends the process from there.
    uint16_t* units = static_cast<uint16_t*>(
        MeshMalloc(static_cast<std::size_t>(region[parts]) + CandidateLists::kSlack, sizeof(uint16_t), kContext));
    std::vector<uint32_t*> marks(parts), scratch(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        marks[p] = static_cast<uint32_t*>(MeshCalloc(nf, sizeof(uint32_t), kContext));
        scratch[p] = static_cast<uint32_t*>(MeshMalloc(needs[p].room + 1, sizeof(uint32_t), kContext));
    }
    std::vector<std::size_t> used(parts, 0);
    InParallel(parts, [&](std::size_t p) {
        used[p] = BuildListsOfPart(faces, adjacency, slot, begin(p), begin(p + 1), marks[p], scratch[p], offset, units,
                                   static_cast<std::size_t>(region[p]));
    });
    for (std::size_t p = 0; p < parts; ++p) {
        std::free(marks[p]);
        std::free(scratch[p]);
    }
    std::size_t size = used[0];
    for (std::size_t p = 1; p < parts; ++p) {
        const std::size_t from = static_cast<std::size_t>(region[p]);
        std::memmove(units + size, units + from, used[p] * sizeof(uint16_t));
        const uint32_t shift = static_cast<uint32_t>(from - size);
        for (uint32_t j = begin(p); j < begin(p + 1); ++j) offset[j] -= shift;
        size += used[p];
    }
    offset[nf] = static_cast<uint32_t>(size);

    out->nFaces = nf;
    out->offset = offset;
    // Handed over at its final size, with the spare units zeroed.
    for (uint32_t k = 0; k < CandidateLists::kSlack; ++k) units[size + k] = 0;
    out->unit = static_cast<uint16_t*>(MeshRealloc(units, size + CandidateLists::kSlack, sizeof(uint16_t), kContext));
}

void FreeCandidateLists(CandidateLists* lists)
{
    std::free(lists->offset);
    std::free(lists->unit);
    *lists = CandidateLists();
}
