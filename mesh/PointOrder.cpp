#include "mesh/PointOrder.h"

#include <cstdlib>

#include "mesh/Adjacency.h"
#include "mesh/CheckedAlloc.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
// The points sampled, and how many faces apart two reads may lie to share
// the caches' recent lines.
const uint32_t kSamples = 64;
const uint32_t kCloseFaces = 64;
// Points numbered along the faces: this share of reads or more close in
// index order. An order that keeps under kCoherent close has faces numbered
// at random (a shuffled file: about a fifth), where it gains nothing.
const double kFollows = 15.0 / 16.0;
const double kCoherent = 0.75;

} // namespace

double FaceReadsClose(const AdjacencyLists& lists, const uint32_t* order)
{
    if (lists.nPoints < 2) return 1.0;
    auto at = [order](uint32_t i) { return order ? order[i] : i; };
    uint64_t reads = 0, close = 0;
    for (uint32_t k = 0; k < kSamples; ++k) {
        const uint32_t i = 1 + uint32_t(uint64_t(k) * (lists.nPoints - 1) / kSamples);
        const IndexSpan before = lists.VertexFaces(at(i - 1));
        // Both lists ascend: one walk over the two, however long (a fan's
        // centre names every face).
        uint32_t j = 0;
        for (uint32_t f : lists.VertexFaces(at(i))) {
            ++reads;
            while (j < before.size() && before[j] + kCloseFaces < f) ++j;
            if (j < before.size() && before[j] <= f + kCloseFaces) ++close;
        }
    }
    return reads ? double(close) / double(reads) : 1.0;
}

uint32_t* BuildPointOrder(const AdjacencyLists& lists)
{
    if (FaceReadsClose(lists, nullptr) >= kFollows) return nullptr;
    const uint32_t np = lists.nPoints;
    // A counting sort by run: the runs' counters stay in the caches where
    // one per face would not.
    const uint32_t runs = lists.nFaces / kPointOrderRun + 1;
    auto runOf = [&](uint32_t v) {
        const uint32_t first = lists.vertexFaceOffset[v], last = lists.vertexFaceOffset[v + 1];
        return first == last ? runs : lists.vertexFace[first] / kPointOrderRun;
    };
    uint32_t* start = static_cast<uint32_t*>(MeshCalloc(std::size_t(runs) + 2, sizeof(uint32_t), kContext));
    for (uint32_t v = 0; v < np; ++v) ++start[runOf(v) + 1];
    for (uint32_t r = 1; r <= runs + 1; ++r) start[r] += start[r - 1];
    uint32_t* order = static_cast<uint32_t*>(MeshMalloc(np, sizeof(uint32_t), kContext));
    for (uint32_t v = 0; v < np; ++v) order[start[runOf(v)]++] = v;
    std::free(start);
    if (FaceReadsClose(lists, order) < kCoherent) {
        std::free(order);
        return nullptr;
    }
    return order;
}
