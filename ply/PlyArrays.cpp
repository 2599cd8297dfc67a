/*
 * Allocates, grows and releases the point, face and index-pool blocks behind PLY_ARRAYS. The pool
 * carries the most state: growing or trimming it can change its address, which sets poolMoved, and
 * PLY_FinishPool then points the faces into it again, so faces' pVertex is reliable only after
 * that call.
 */
#include "ply/PlyArrays.h"

#include <cstdlib>
#include <cstring>

#include "support/CheckedAlloc.h"

namespace {

// First block of a growable array, in records.
constexpr size_t kFirstRecords = 4096;

template <typename T>
bool Grow(T** block, size_t* cap, size_t n, size_t limit, bool zero)
{
    if (n <= *cap) return true;
    size_t want = *cap ? *cap : kFirstRecords;
    while (want < n) want = want > SIZE_MAX / 2 ? n : 2 * want;
    // With a capacity of 4096, n = 4097 and limit 5000, doubling gives 8192 and this cuts it to
    // 5000; a limit below n yields to n.
    if (want > limit) want = limit > n ? limit : n;
    if (want > SIZE_MAX / sizeof(T)) return false;
    T* p = static_cast<T*>(std::realloc(*block, want * sizeof(T)));
    // A failed realloc leaves the old block allocated, and block and cap still describe it, so the
    // caller can free it as usual.
    if (!p) return false;
    if (zero) std::memset(p + *cap, 0, (want - *cap) * sizeof(T));
    *block = static_cast<T*>(Advised(p, want * sizeof(T)));
    *cap = want;
    return true;
}

} // namespace

void* PLY_AllocLarge(size_t bytes, bool zeroed)
{
    if (bytes == 0) bytes = 1;
    return Advised(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes), bytes);
}

POINT_PLY* PLY_AllocPoints(size_t n)
{
    if (n == 0) n = 1;
    return static_cast<POINT_PLY*>(Advised(std::calloc(n, sizeof(POINT_PLY)), n * sizeof(POINT_PLY)));
}

FACE_PLY* PLY_AllocFaces(size_t n)
{
    if (n == 0) n = 1;
    // malloc sees only the finished product, so overflow is tested here; calloc tests its own.
    if (n > SIZE_MAX / sizeof(FACE_PLY)) return nullptr;
    return static_cast<FACE_PLY*>(Advised(std::malloc(n * sizeof(FACE_PLY)), n * sizeof(FACE_PLY)));
}

bool PLY_GrowPoints(PLY_ARRAYS* a, size_t n, size_t limit)
{
    return Grow(&a->points, &a->pointCap, n, limit, true);
}

bool PLY_GrowFaces(PLY_ARRAYS* a, size_t n, size_t limit)
{
    return Grow(&a->faces, &a->faceCap, n, limit, false);
}

bool PLY_ReservePool(PLY_ARRAYS* a, size_t n)
{
    if (n == 0) n = 1;
    if (n > SIZE_MAX / sizeof(uint32_t)) return false;
    uint32_t* p = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
    if (!p) return false;
    // The old pool goes only once the new one exists, so failure changes nothing.
    std::free(a->pool);
    a->pool = static_cast<uint32_t*>(Advised(p, n * sizeof(uint32_t)));
    a->poolCap = n;
    a->poolUsed = 0;
    return true;
}

bool PLY_GrowPool(PLY_ARRAYS* a, size_t n)
{
    if (n > SIZE_MAX / 8 - a->poolUsed) return false;
    const uint32_t* before = a->pool;
    if (!Grow(&a->pool, &a->poolCap, a->poolUsed + n, SIZE_MAX / 8, false)) return false;
    // A first allocation is no move: no face can point into a null pool.
    if (before && a->pool != before) a->poolMoved = true;
    return true;
}

void PLY_FinishPool(PLY_ARRAYS* a, int nFaces)
{
    // An up-front bound for ASCII data may be several times what was used.
    const size_t used = a->poolUsed ? a->poolUsed : 1;
    // With 4000 indices used, slack must exceed 2024 before the pool is trimmed.
    if (a->pool && a->poolCap - used > used / 4 + 1024) {
        const uint32_t* before = a->pool;
        if (uint32_t* p = static_cast<uint32_t*>(std::realloc(a->pool, used * sizeof(uint32_t)))) {
            a->pool = p;
            a->poolCap = used;
            if (p != before) a->poolMoved = true;
        }
    }
    if (!a->poolMoved) return;
    uint32_t* next = a->pool;
    // Relies on the lists lying back to back in face order, with nVertex still matching what was
    // stored.
    for (int i = 0; i < nFaces; ++i) {
        a->faces[i].pVertex = next;
        next += a->faces[i].nVertex;
    }
    a->poolMoved = false;
}

void PLY_FreeOwned(PLY_ARRAYS* a, int nFaces)
{
    if (a->faces)
        for (int i = 0; i < nFaces && static_cast<size_t>(i) < a->faceCap; ++i) {
            a->faces[i].nVertex = 0;
            a->faces[i].pVertex = nullptr;
        }
    std::free(a->pool);
    a->pool = nullptr;
    a->poolCap = a->poolUsed = 0;
    if (a->ownsRecords) {
        std::free(a->points);
        std::free(a->faces);
        a->points = nullptr;
        a->faces = nullptr;
        a->pointCap = a->faceCap = 0;
    }
}

void PLY_FreeArrays(int nFaces, POINT_PLY* points, FACE_PLY* faces)
{
    // The first face's list starts the shared pool, so this one free releases every list and must
    // precede freeing faces.
    if (faces && nFaces > 0) std::free(faces[0].pVertex);
    std::free(faces);
    std::free(points);
}
