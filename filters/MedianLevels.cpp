#include "filters/MedianLevels.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/CheckedAlloc.h"
#include "support/Prefetch.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

} // namespace

void BuildMedianLevels(const FACE_PLY* faces, uint32_t nFaces, uint32_t nPoints, uint32_t minPerLevel, MedianLevels* out,
                       uint32_t* scratch, std::size_t scratchWords, const uint32_t* faceAtSlot)
{
    if (nFaces == 0) return;
    const uint32_t most = std::max<uint32_t>(1, nFaces / std::max<uint32_t>(1, minPerLevel));
    const bool levelsInScratch = scratch && scratchWords >= nFaces;
    const bool cornersInScratch = levelsInScratch && scratchWords - nFaces >= std::size_t(nPoints);
    uint32_t* level = levelsInScratch ? scratch : static_cast<uint32_t*>(MeshMalloc(nFaces, sizeof(uint32_t), kContext));
    // above[v]: one above the highest level of the faces so far at corner v,
    // the lowest level a later face at v can take.
    uint32_t* above = cornersInScratch
                          ? scratch + nFaces
                          : static_cast<uint32_t*>(MeshCalloc(std::max<uint32_t>(1, nPoints), sizeof(uint32_t), kContext));
    if (cornersInScratch) std::fill(above, above + nPoints, 0u);
    // Corners are prefetched kAhead faces before their turn: in a file in
    // random order each one is a miss.
    const uint32_t kAhead = 16;
    uint32_t levels = 0;
    for (uint32_t f = 0; f < nFaces; ++f) {
        if (f + kAhead < nFaces) {
            const FACE_PLY& a = faces[f + kAhead];
            for (int k = 0; k < a.nVertex; ++k) Prefetch(above + a.pVertex[k]);
        }
        const FACE_PLY& face = faces[f];
        uint32_t l = 0;
        for (int k = 0; k < face.nVertex; ++k) l = std::max(l, above[face.pVertex[k]]);
        for (int k = 0; k < face.nVertex; ++k) above[face.pVertex[k]] = l + 1;
        level[f] = l;
        levels = std::max(levels, l + 1);
        if (levels > most) break;
    }
    if (!cornersInScratch) std::free(above);
    if (levels > most) {
        if (!levelsInScratch) std::free(level);
        return;
    }
    uint32_t* start = static_cast<uint32_t*>(MeshCalloc(std::size_t(levels) + 1, sizeof(uint32_t), kContext));
    for (uint32_t f = 0; f < nFaces; ++f) ++start[level[f] + 1];
    for (uint32_t l = 0; l < levels; ++l) start[l + 1] += start[l];
    // In index order, so each level's faces come out ascending, or in slot
    // order, where the levels of the faces some slots on are a miss each.
    uint32_t* face = static_cast<uint32_t*>(MeshMalloc(nFaces, sizeof(uint32_t), kContext));
    uint32_t* next = static_cast<uint32_t*>(MeshMalloc(levels, sizeof(uint32_t), kContext));
    std::copy(start, start + levels, next);
    if (faceAtSlot) {
        for (uint32_t s = 0; s < nFaces; ++s) {
            if (s + kAhead < nFaces) Prefetch(level + faceAtSlot[s + kAhead]);
            const uint32_t f = faceAtSlot[s];
            face[next[level[f]]++] = f;
        }
    } else {
        for (uint32_t f = 0; f < nFaces; ++f) face[next[level[f]]++] = f;
    }
    std::free(next);
    if (!levelsInScratch) std::free(level);
    out->nLevels = levels;
    out->start = start;
    out->face = face;
}

void MedianLevelsInIndexOrder(MedianLevels* levels, uint32_t nFaces, uint32_t* scratch)
{
    if (!levels->Present()) return;
    uint32_t* const level = scratch;
    for (uint32_t l = 0; l < levels->nLevels; ++l)
        for (uint32_t e = levels->start[l]; e < levels->start[l + 1]; ++e) level[levels->face[e]] = l;
    std::vector<uint32_t> next(levels->start, levels->start + levels->nLevels);
    for (uint32_t f = 0; f < nFaces; ++f) levels->face[next[level[f]]++] = f;
}

void FreeMedianLevels(MedianLevels* levels)
{
    std::free(levels->start);
    std::free(levels->face);
    *levels = MedianLevels();
}
