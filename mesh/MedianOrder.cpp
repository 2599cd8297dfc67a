#include "mesh/MedianOrder.h"

#include <cstdlib>

#include "mesh/CheckedAlloc.h"
#include "mesh/Prefetch.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
const uint32_t kUnplaced = UINT32_MAX;
// Faces this far apart in the working storage no longer share its nearest caches.
const uint32_t kNear = 256;
const uint32_t kSample = 8;
const uint32_t kQueueAhead = 8;

} // namespace

void BuildMedianOrder(const AdjacencyLists& adjacency, MedianOrder* out)
{
    const uint32_t nf = adjacency.nFaces;
    // A file with at most half its edge neighbours far apart keeps its order
    // without a search: on any mesh large enough for the order to matter,
    // the search's rings put most of them that far apart (nine in ten on a
    // shuffled torus of 10^5 faces).
    // Judged, like the comparison below, from every kSample-th face: the
    // choice only decides where records are kept, never what a pass computes.
    uint64_t farInFile = 0, sampled = 0;
    for (uint32_t f = 0; f < nf; f += kSample)
        for (uint32_t d : adjacency.FaceFaces(f)) {
            farInFile += (f > d ? f - d : d - f) > kNear;
            ++sampled;
        }
    if (2 * farInFile <= sampled) return;
    uint32_t* slot = static_cast<uint32_t*>(MeshMalloc(nf, sizeof(uint32_t), kContext));
    for (uint32_t f = 0; f < nf; ++f) slot[f] = kUnplaced;
    // The faces in their new order, which is also the queue of the search:
    // each piece of the surface from its lowest face, ring after ring.
    uint32_t* queue = static_cast<uint32_t*>(MeshMalloc(nf, sizeof(uint32_t), kContext));
    uint32_t placed = 0;
    for (uint32_t start = 0; start < nf; ++start) {
        if (slot[start] != kUnplaced) continue;
        slot[start] = placed;
        queue[placed++] = start;
        for (uint32_t head = placed - 1; head < placed; ++head) {
            // The queue runs ahead of its head: the lists of faces a few
            // places on, and their neighbours' slots a few places nearer,
            // are asked for before their turn.
            if (head + 3 * kQueueAhead < placed) Prefetch(adjacency.faceFaceOffset + queue[head + 3 * kQueueAhead]);
            if (head + 2 * kQueueAhead < placed)
                Prefetch(adjacency.faceFace + adjacency.faceFaceOffset[queue[head + 2 * kQueueAhead]]);
            if (head + kQueueAhead < placed)
                for (uint32_t d : adjacency.FaceFaces(queue[head + kQueueAhead])) Prefetch(slot + d);
            for (uint32_t d : adjacency.FaceFaces(queue[head]))
                if (slot[d] == kUnplaced) {
                    slot[d] = placed;
                    queue[placed++] = d;
                }
        }
    }
    std::free(queue);

    // A file already numbered face by face across the surface keeps its own
    // order: the search's rings would only spread what lies close already.
    // Judged by the edge neighbours further apart than a few pages of records.
    uint64_t farInSearch = 0;
    for (uint32_t f = 0; f < nf; f += kSample)
        for (uint32_t d : adjacency.FaceFaces(f))
            farInSearch += (slot[f] > slot[d] ? slot[f] - slot[d] : slot[d] - slot[f]) > kNear;
    if (farInFile <= farInSearch) {
        std::free(slot);
        return;
    }
    out->nFaces = nf;
    out->slot = slot;
}

void FreeMedianOrder(MedianOrder* order)
{
    std::free(order->slot);
    *order = MedianOrder();
}
