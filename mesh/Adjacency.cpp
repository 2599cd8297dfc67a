#include "mesh/Adjacency.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/CheckedAlloc.h"
#include "mesh/MeshFatal.h"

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

    uint32_t* Release()
    {
        // Hands the block over at its final size.
        uint32_t* out = static_cast<uint32_t*>(MeshRealloc(data, size, sizeof(uint32_t), kContext));
        data = nullptr;
        size = capacity = 0;
        return out;
    }
};

uint32_t* NewIndices(std::size_t n)
{
    return static_cast<uint32_t*>(MeshMalloc(n, sizeof(uint32_t), kContext));
}

uint32_t* CopyIndices(const uint32_t* from, std::size_t n)
{
    uint32_t* to = NewIndices(n);
    if (n) std::memcpy(to, from, n * sizeof(uint32_t));
    return to;
}

// The faces of each vertex, once per slot that names it: a counting sort by
// vertex of the (vertex, face) pairs, faces in ascending order. Returns the
// largest number of corners of a face.
int BuildVertexFaces(const FACE_PLY* faces, uint32_t nf, uint32_t np, AdjacencyLists* out)
{
    int maxCorners = 0;
    uint32_t* off = static_cast<uint32_t*>(MeshCalloc(std::size_t(np) + 1, sizeof(uint32_t), kContext));
    uint64_t total = 0;
    for (uint32_t i = 0; i < nf; ++i) {
        const FACE_PLY& f = faces[i];
        total += f.nVertex;
        maxCorners = f.nVertex > maxCorners ? f.nVertex : maxCorners;
        for (int k = 0; k < f.nVertex; ++k) ++off[f.pVertex[k] + 1];
    }
    if (total > UINT32_MAX) MeshFatalError(kContext, "mesh too large for its adjacency lists");
    for (uint32_t v = 0; v < np; ++v) off[v + 1] += off[v];

    uint32_t* list = NewIndices(total);
    // off[v] serves as the write cursor of v, then ends as the start of v + 1.
    for (uint32_t i = 0; i < nf; ++i) {
        const FACE_PLY& f = faces[i];
        for (int k = 0; k < f.nVertex; ++k) list[off[f.pVertex[k]]++] = i;
    }
    for (uint32_t v = np; v > 0; --v) off[v] = off[v - 1];
    off[0] = 0;

    out->vertexFaceOffset = off;
    out->vertexFace = list;
    return maxCorners;
}

// Edge neighbours: a face d is one when the number of equal (slot of i, slot
// of d) index pairs is exactly 2. Walking the vertex-face list of every slot
// of i adds, for each d, exactly that number of pairs. The number is the same
// seen from d, so each face finds only its later neighbours, in the parts of
// its lists after itself (the lists ascend), and is entered in theirs too.
void BuildFaceFaces(const FACE_PLY* faces, uint32_t nf, AdjacencyLists* out)
{
    const uint32_t* vfOff = out->vertexFaceOffset;
    const uint32_t* vf = out->vertexFace;

    // Pair counts saturate at 3: only "exactly 2" matters.
    uint8_t* const pairs = static_cast<uint8_t*>(MeshCalloc(nf, 1, kContext));
    IndexBuffer touched;
    // The later neighbours of every face, ascending, list i from laterOff[i].
    IndexBuffer later;
    later.Reserve(std::size_t(nf) * 2 + 16);
    uint32_t* laterOff = NewIndices(std::size_t(nf) + 1);
    // Then the length of every face's list, then its start.
    uint32_t* off = static_cast<uint32_t*>(MeshCalloc(std::size_t(nf) + 1, sizeof(uint32_t), kContext));

    for (uint32_t i = 0; i < nf; ++i) {
        const FACE_PLY& f = faces[i];
        laterOff[i] = static_cast<uint32_t>(later.size);
        std::size_t around = 0;
        for (int a = 0; a < f.nVertex; ++a) around += vfOff[f.pVertex[a] + 1] - vfOff[f.pVertex[a]];
        touched.Reserve(around);
        later.Reserve(later.size + around);
        // Locals, not members: the byte stores into pairs may alias anything
        // reached through memory, and would force every member to be
        // reloaded after each of them.
        uint32_t* const seen = touched.data;
        std::size_t nSeen = 0;
        for (int a = 0; a < f.nVertex; ++a) {
            const uint32_t v = f.pVertex[a];
            const uint32_t end = vfOff[v + 1];
            uint32_t e = vfOff[v];
            while (e < end && vf[e] <= i) ++e;
            for (; e < end; ++e) {
                const uint32_t d = vf[e];
                const uint8_t c = pairs[d];
                if (c == 0) seen[nSeen++] = d;
                if (c < 3) pairs[d] = static_cast<uint8_t>(c + 1);
            }
        }
        uint32_t* const first = later.data + later.size;
        uint32_t* last = first;
        for (std::size_t t = 0; t < nSeen; ++t) {
            const uint32_t d = seen[t];
            if (pairs[d] == 2) *last++ = d;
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
        later.size += static_cast<std::size_t>(last - first);
    }
    laterOff[nf] = static_cast<uint32_t>(later.size);
    std::free(pairs);
    std::free(touched.data);

    // Lengths into starts; each list ends as the next one's start.
    const std::size_t total = 2 * later.size;
    if (total > UINT32_MAX) MeshFatalError(kContext, "mesh too large for its adjacency lists");
    uint32_t start = 0;
    for (uint32_t i = 0; i <= nf; ++i) {
        const uint32_t n = off[i];
        off[i] = start;
        start += n;
    }
    // Faces ascending: every earlier neighbour of i enters i's list before i
    // adds its later ones.
    // off[i] serves as the write cursor of i, then ends as the start of i + 1.
    uint32_t* list = NewIndices(total);
    for (uint32_t i = 0; i < nf; ++i) {
        for (uint32_t k = laterOff[i]; k < laterOff[i + 1]; ++k) {
            const uint32_t d = later.data[k];
            list[off[i]++] = d;
            list[off[d]++] = i;
        }
    }
    for (uint32_t i = nf; i > 0; --i) off[i] = off[i - 1];
    off[0] = 0;
    std::free(laterOff);
    std::free(later.data);
    out->faceFaceOffset = off;
    out->faceFace = list;
}

// Neighbouring vertices in order of first occurrence: the faces of v in
// ascending order, each face's slots in order, with a mark per vertex.
void BuildVertexVertices(const FACE_PLY* faces, uint32_t np, int maxCorners, AdjacencyLists* out)
{
    const uint32_t* vfOff = out->vertexFaceOffset;
    const uint32_t* vf = out->vertexFace;

    // Stamp v + 1 marks the vertices already listed for v, v itself included.
    uint32_t* mark = static_cast<uint32_t*>(MeshCalloc(np, sizeof(uint32_t), kContext));
    IndexBuffer result;
    result.Reserve(std::size_t(np) * 6 + std::size_t(np) / 2 + 16);
    uint32_t* off = NewIndices(std::size_t(np) + 1);

    for (uint32_t v = 0; v < np; ++v) {
        off[v] = static_cast<uint32_t>(result.size);
        const uint32_t begin = vfOff[v], end = vfOff[v + 1];
        result.Reserve(result.size + std::size_t(end - begin) * std::size_t(maxCorners));
        // Locals: the index stores may alias the lists being read.
        uint32_t* const out = result.data;
        std::size_t n = result.size;
        const uint32_t stamp = v + 1;
        mark[v] = stamp;
        uint32_t previous = UINT32_MAX;
        for (uint32_t e = begin; e < end; ++e) {
            const uint32_t fi = vf[e];
            // A face that names v twice adds nothing the second time.
            if (fi == previous) continue;
            previous = fi;
            const FACE_PLY& f = faces[fi];
            const uint32_t* const idx = f.pVertex;
            const int corners = f.nVertex;
            for (int k = 0; k < corners; ++k) {
                const uint32_t w = idx[k];
                if (mark[w] != stamp) {
                    mark[w] = stamp;
                    out[n++] = w;
                }
            }
        }
        result.size = n;
    }
    off[np] = static_cast<uint32_t>(result.size);

    std::free(mark);
    out->vertexVertexOffset = off;
    out->vertexVertex = result.Release();
}

} // namespace

void BuildAdjacency(const FACE_PLY* faces, int nFaces, int nPoints, AdjacencyLists* out)
{
    const uint32_t nf = nFaces > 0 ? static_cast<uint32_t>(nFaces) : 0;
    const uint32_t np = nPoints > 0 ? static_cast<uint32_t>(nPoints) : 0;
    out->nFaces = nf;
    out->nPoints = np;
    const int maxCorners = BuildVertexFaces(faces, nf, np, out);
    BuildFaceFaces(faces, nf, out);
    BuildVertexVertices(faces, np, maxCorners, out);
}

void CopyAdjacency(const AdjacencyLists& from, AdjacencyLists* to)
{
    FreeAdjacency(to);
    const std::size_t nf = from.nFaces, np = from.nPoints;
    to->nFaces = from.nFaces;
    to->nPoints = from.nPoints;
    to->faceFaceOffset = CopyIndices(from.faceFaceOffset, nf + 1);
    to->faceFace = CopyIndices(from.faceFace, from.faceFaceOffset[nf]);
    to->vertexFaceOffset = CopyIndices(from.vertexFaceOffset, np + 1);
    to->vertexFace = CopyIndices(from.vertexFace, from.vertexFaceOffset[np]);
    to->vertexVertexOffset = CopyIndices(from.vertexVertexOffset, np + 1);
    to->vertexVertex = CopyIndices(from.vertexVertex, from.vertexVertexOffset[np]);
}

void FreeAdjacency(AdjacencyLists* lists)
{
    std::free(lists->faceFaceOffset);
    std::free(lists->faceFace);
    std::free(lists->vertexFaceOffset);
    std::free(lists->vertexFace);
    std::free(lists->vertexVertexOffset);
    std::free(lists->vertexVertex);
    *lists = AdjacencyLists();
}
