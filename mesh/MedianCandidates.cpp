#include "mesh/MedianCandidates.h"

#include <cstdlib>

#include "mesh/CheckedAlloc.h"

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
        if (need > limit) PLY_FatalError(kContext, "mesh too large for its median candidate lists");
        std::size_t grown = capacity + capacity / 2 + 64;
        if (grown < need) grown = need;
        if (grown > limit) grown = limit;
        data = static_cast<uint16_t*>(MeshRealloc(data, grown, sizeof(uint16_t), kContext));
        capacity = grown;
    }
};

} // namespace

void BuildCandidateLists(const FACE_PLY* faces, const AdjacencyLists& adjacency, CandidateLists* out)
{
    const uint32_t nf = adjacency.nFaces;
    uint32_t* offset = static_cast<uint32_t*>(MeshMalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));
    UnitBuffer units;
    // A regular triangulation gives twelve per face.
    units.Reserve(std::size_t(nf) * 12 + CandidateLists::kSlack);

    // visited[f] == j + 1: face f is already a candidate of face j (or is j).
    uint32_t* visited = static_cast<uint32_t*>(MeshCalloc(nf, sizeof(uint32_t), kContext));
    std::size_t scratchCapacity = 64;
    uint32_t* scratch = static_cast<uint32_t*>(MeshMalloc(scratchCapacity, sizeof(uint32_t), kContext));
    for (uint32_t j = 0; j < nf; ++j) {
        offset[j] = static_cast<uint32_t>(units.size);
        if (adjacency.FaceFaces(j).empty()) continue;
        const FACE_PLY& face = faces[j];
        const uint32_t stamp = j + 1;
        visited[j] = stamp;
        std::size_t n = 0;
        bool narrow = true;
        // The edge neighbours first: they are corner faces too, so the walk
        // below skips them.
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.size() > scratchCapacity) {
            scratchCapacity = 2 * std::size_t(edges.size());
            scratch = static_cast<uint32_t*>(MeshRealloc(scratch, scratchCapacity, sizeof(uint32_t), kContext));
        }
        for (uint32_t f : edges) {
            visited[f] = stamp;
            scratch[n++] = f;
            const int64_t distance = int64_t(f) - int64_t(j);
            narrow = narrow && distance >= INT16_MIN && distance <= INT16_MAX;
        }
        for (int k = 0; k < face.nVertex; ++k) {
            const IndexSpan around = adjacency.VertexFaces(face.pVertex[k]);
            if (n + around.size() > scratchCapacity) {
                scratchCapacity = 2 * (n + around.size());
                scratch = static_cast<uint32_t*>(MeshRealloc(scratch, scratchCapacity, sizeof(uint32_t), kContext));
            }
            for (uint32_t f : around) {
                // Written always, kept only when new: cheaper than a branch
                // that half of the entries take.
                const bool fresh = visited[f] != stamp;
                visited[f] = stamp;
                scratch[n] = f;
                n += fresh;
                const int64_t distance = int64_t(f) - int64_t(j);
                narrow = narrow && distance >= INT16_MIN && distance <= INT16_MAX;
            }
        }
        if (narrow) {
            units.Reserve(units.size + n);
            for (std::size_t i = 0; i < n; ++i)
                units.data[units.size++] = static_cast<uint16_t>(static_cast<int16_t>(int64_t(scratch[i]) - int64_t(j)));
        } else {
            units.Reserve(units.size + 2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                units.data[units.size++] = static_cast<uint16_t>(scratch[i] & 0xFFFFu);
                units.data[units.size++] = static_cast<uint16_t>(scratch[i] >> 16);
            }
            offset[j] |= CandidateLists::kWide;
        }
    }
    offset[nf] = static_cast<uint32_t>(units.size);
    std::free(scratch);
    std::free(visited);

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
