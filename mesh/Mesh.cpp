/*
 * Loads, deep-copies and frees an indexed mesh whose faces point into one shared block of indices.
 * Loading and assignment first release the old content, then fill the arrays and set the pool's
 * start and length. Release relies on those two values to tell lists inside the pool from lists
 * allocated singly, so they must describe the block for as long as the faces point into it. Both
 * constructors null the pointers before calling Load or the assignment, since each begins by
 * releasing.
 */
#include "mesh/Mesh.h"

#include <cstdlib>
#include <cstring>

#include "formats/ReadMesh.h"
#include "support/CheckedAlloc.h"

namespace {

const char kContext[] = "(CMesh)";

// A negative count becomes 0; cast directly, -1 would turn into the largest size_t and ask for an
// enormous block.
std::size_t Count(int n)
{
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace

CMesh::CMesh(const char* path)
    : nPoints(0), nFaces(0), pPoints(nullptr), pFaces(nullptr), pIndexPool(nullptr), nIndexPool(0)
{
    szName[0] = '\0';
    if (path) CMesh::Load(path);
}

CMesh::CMesh(const CMesh& other)
    : nPoints(0), nFaces(0), pPoints(nullptr), pFaces(nullptr), pIndexPool(nullptr), nIndexPool(0)
{
    szName[0] = '\0';
    if (other.pPoints && other.pFaces) CMesh::operator=(other);
}

CMesh::~CMesh()
{
    CMesh::Release();
}

uint8_t CMesh::Load(const char* path)
{
    CMesh::Release();
    // memmove: reloading by GetName() passes szName itself.
    const std::size_t len = strnlen(path, sizeof szName - 1);
    std::memmove(szName, path, len);
    szName[len] = '\0';
    const uint8_t mask = ReadMesh(path, &nPoints, &pPoints, &nFaces, &pFaces);
    // The reader hands every index list over in one block, in face order.
    if (nFaces > 0) {
        const FACE_PLY& last = pFaces[nFaces - 1];
        pIndexPool = pFaces[0].pVertex;
        // The pointer difference counts indices, not bytes: if the last list starts 9 indices in
        // and has 3 corners, the pool holds 12.
        nIndexPool = static_cast<std::size_t>(last.pVertex - pIndexPool) + last.nVertex;
    }
    return mask;
}

bool CMesh::InIndexPool(const uint32_t* p) const
{
    // Integer comparison: the pointer may belong to another allocation. The
    // end itself counts: an empty last list points there, and no other block
    // can start exactly at the end of this one.
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto lo = reinterpret_cast<std::uintptr_t>(pIndexPool);
    return pIndexPool && a >= lo && a <= lo + nIndexPool * sizeof(uint32_t);
}

void CMesh::Release()
{
    if (pPoints) {
        std::free(pPoints);
        pPoints = nullptr;
    }
    if (pFaces) {
        // A list inside the pool is not the start of its own allocation, so passing it to free
        // would be invalid. The pool must outlive this loop, which compares addresses against its
        // bounds.
        if (pIndexPool) {
            for (int i = 0; i < nFaces; ++i)
                if (!InIndexPool(pFaces[i].pVertex)) std::free(pFaces[i].pVertex);
        } else {
            for (int i = 0; i < nFaces; ++i) std::free(pFaces[i].pVertex);
        }
        std::free(pFaces);
        pFaces = nullptr;
    }
    std::free(pIndexPool);
    pIndexPool = nullptr;
    nIndexPool = 0;
    nPoints = 0;
    nFaces = 0;
}

CMesh& CMesh::operator=(const CMesh& other)
{
    // Releasing first would free the very arrays about to be copied.
    if (this == &other) return *this;
    if (!other.pFaces || !other.pPoints) return *this;
    CMesh::Release();

    std::memcpy(szName, other.szName, sizeof szName);
    szName[sizeof szName - 1] = '\0';
    noiseStream = other.noiseStream;

    const std::size_t np = Count(other.nPoints);
    const std::size_t nf = Count(other.nFaces);
    pPoints = static_cast<POINT_PLY*>(MeshMalloc(np, sizeof(POINT_PLY), kContext));
    std::memcpy(pPoints, other.pPoints, np * sizeof(POINT_PLY));
    nPoints = other.nPoints;

    std::size_t total = 0;
    for (std::size_t i = 0; i < nf; ++i) total += other.pFaces[i].nVertex;
    pIndexPool = static_cast<uint32_t*>(MeshMalloc(total, sizeof(uint32_t), kContext));
    nIndexPool = total;

    pFaces = static_cast<FACE_PLY*>(MeshMalloc(nf, sizeof(FACE_PLY), kContext));
    // The copied records still hold the source's pVertex; the loop below redirects each one into
    // this mesh's pool.
    std::memcpy(pFaces, other.pFaces, nf * sizeof(FACE_PLY));
    nFaces = other.nFaces;

    uint32_t* out = pIndexPool;
    for (std::size_t i = 0; i < nf; ++i) {
        const FACE_PLY& src = other.pFaces[i];
        const uint32_t* in = src.pVertex;
        if (src.nVertex == 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        } else if (src.nVertex) {
            std::memcpy(out, in, src.nVertex * sizeof(uint32_t));
        }
        // Lists are packed in face order: faces of 3, 4 and 3 corners start at 0, 3 and 7 in a
        // pool of 10.
        pFaces[i].pVertex = out;
        out += src.nVertex;
    }
    return *this;
}
