#include "mesh/MedianCandidates.h"

#include <algorithm>
#include <cstdlib>

#include "mesh/CheckedAlloc.h"
#include "mesh/MeshFatal.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

// A growable run of 16-bit units, addressable by 31-bit offsets.
struct UnitBuffer {
    uint16_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t need)
    {
        const std::size_t limit = ~CandidateLists::kWide;
        if (need <= capacity) return;
        if (need > limit) MeshFatalError(kContext, "mesh too large for its median candidate lists");
        std::size_t grown = capacity + capacity / 2 + 64;
        if (grown < need) grown = need;
        if (grown > limit) grown = limit;
        data = static_cast<uint16_t*>(MeshRealloc(data, grown, sizeof(uint16_t), kContext));
        capacity = grown;
    }
};

} // namespace

CandidateWalk::CandidateWalk(const AdjacencyLists& lists)
    : adjacency(lists), visited(static_cast<uint32_t*>(MeshCalloc(lists.nFaces, sizeof(uint32_t), kContext)))
{
}

CandidateWalk::~CandidateWalk()
{
    std::free(visited);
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

// The units that the lists of these faces can take at most: two for every
// entry of the corner lists of each face with edge neighbours. Stops counting
// once past stopAbove.
uint64_t UnitsBound(const FACE_PLY* faces, const AdjacencyLists& adjacency, uint64_t stopAbove)
{
    uint64_t bound = 0;
    for (uint32_t j = 0; j < adjacency.nFaces && bound <= stopAbove; ++j) {
        if (adjacency.FaceFaces(j).empty()) continue;
        const FACE_PLY& face = faces[j];
        for (int k = 0; k < face.nVertex; ++k) bound += 2 * uint64_t(adjacency.VertexFaces(face.pVertex[k]).size());
    }
    return bound;
}

} // namespace

bool CandidateListsWithinBudget(const FACE_PLY* faces, const AdjacencyLists& adjacency)
{
    // Never more than the 31-bit offsets address.
    const uint64_t addressable = ~CandidateLists::kWide - CandidateLists::kSlack;
    uint64_t budget = kCandidateUnitsPerFace * adjacency.nFaces + kCandidateUnitsExtra;
    budget = budget < addressable ? budget : addressable;
    return UnitsBound(faces, adjacency, budget) <= budget;
}

void BuildCandidateLists(const FACE_PLY* faces, const AdjacencyLists& adjacency, CandidateLists* out,
                         const uint32_t* slot)
{
    const uint32_t nf = adjacency.nFaces;
    uint32_t* offset = static_cast<uint32_t*>(MeshMalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));
    UnitBuffer units;
    // Room for the bound at once: only the pages written are ever touched,
    // and the block never moves while it fills.
    const uint64_t limit = ~CandidateLists::kWide;
    const uint64_t bound = UnitsBound(faces, adjacency, limit) + CandidateLists::kSlack;
    units.Reserve(static_cast<std::size_t>(bound < limit ? bound : limit));

    CandidateWalk walk(adjacency);
    std::size_t scratchCapacity = 64;
    uint32_t* scratch = static_cast<uint32_t*>(MeshMalloc(scratchCapacity, sizeof(uint32_t), kContext));
    for (uint32_t j = 0; j < nf; ++j) {
        offset[j] = static_cast<uint32_t>(units.size);
        if (adjacency.FaceFaces(j).empty()) continue;
        const std::size_t room = walk.Room(faces[j], j);
        if (room > scratchCapacity) {
            scratchCapacity = 2 * room;
            scratch = static_cast<uint32_t*>(MeshRealloc(scratch, scratchCapacity, sizeof(uint32_t), kContext));
        }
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
        if (narrow) {
            units.Reserve(units.size + n);
            uint16_t* const u = units.data + units.size;
            // The low half of the difference modulo 2^32 is the 16-bit signed distance.
            for (uint32_t i = 0; i < n; ++i) u[i] = static_cast<uint16_t>(scratch[i] - base);
            units.size += n;
        } else {
            units.Reserve(units.size + 2 * std::size_t(n));
            for (uint32_t i = 0; i < n; ++i) {
                units.data[units.size++] = static_cast<uint16_t>(scratch[i] & 0xFFFFu);
                units.data[units.size++] = static_cast<uint16_t>(scratch[i] >> 16);
            }
            offset[j] |= CandidateLists::kWide;
        }
    }
    offset[nf] = static_cast<uint32_t>(units.size);
    std::free(scratch);

    out->nFaces = nf;
    out->offset = offset;
    // Handed over at its final size, with the spare units zeroed.
    const std::size_t used = units.size;
    units.Reserve(used + CandidateLists::kSlack);
    for (uint32_t k = 0; k < CandidateLists::kSlack; ++k) units.data[used + k] = 0;
    out->unit = static_cast<uint16_t*>(MeshRealloc(units.data, used + CandidateLists::kSlack, sizeof(uint16_t), kContext));
}

void FreeCandidateLists(CandidateLists* lists)
{
    std::free(lists->offset);
    std::free(lists->unit);
    *lists = CandidateLists();
}
