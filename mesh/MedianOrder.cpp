#include "mesh/MedianOrder.h"

#include <cstdlib>

#include "mesh/CheckedAlloc.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
const uint32_t kUnplaced = UINT32_MAX;

} // namespace

void BuildMedianOrder(const AdjacencyLists& adjacency, MedianOrder* out)
{
    const uint32_t nf = adjacency.nFaces;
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
        for (uint32_t head = placed - 1; head < placed; ++head)
            for (uint32_t d : adjacency.FaceFaces(queue[head]))
                if (slot[d] == kUnplaced) {
                    slot[d] = placed;
                    queue[placed++] = d;
                }
    }
    std::free(queue);
    out->nFaces = nf;
    out->slot = slot;
}

void FreeMedianOrder(MedianOrder* order)
{
    std::free(order->slot);
    *order = MedianOrder();
}
