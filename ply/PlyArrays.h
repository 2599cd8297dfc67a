#ifndef TORVANE_PLY_PLYARRAYS_H
#define TORVANE_PLY_PLYARRAYS_H

#include <cstddef>
#include <cstdint>

#include "ply/readPLY.h"

// The arrays the data readers fill: points, faces and the one block (the
// pool) that holds every face's index list back to back in face order.
// Blocks come from the standard allocator, large ones with huge-page advice.
// A growable array starts small and doubles as records arrive, up to its
// declared count, so that a stream of unknown size never costs more memory
// than it has delivered. While the pool grows faces' pVertex may go stale;
// Finish sets them all again when it moved.
struct PLY_ARRAYS {
    POINT_PLY* points = nullptr;
    FACE_PLY* faces = nullptr;
    uint32_t* pool = nullptr;
    size_t pointCap = 0, faceCap = 0, poolCap = 0;
    size_t poolUsed = 0;
    bool poolMoved = false;
    bool ownsRecords = true;  // false: points and faces are the caller's, fixed
};

// Blocks of the given size, zeroed for points (fields of absent groups read
// as zero), with huge-page advice when large. Null when memory is short.
POINT_PLY* PLY_AllocPoints(size_t n);
FACE_PLY* PLY_AllocFaces(size_t n);

// Room for at least n points / faces (never above limit), growing by
// doubling; false when memory is short.
bool PLY_GrowPoints(PLY_ARRAYS* a, size_t n, size_t limit);
bool PLY_GrowFaces(PLY_ARRAYS* a, size_t n, size_t limit);
// A pool of exactly n indices (at least 1), before any is used, for a
// section whose size bounds its corners; false when memory is short.
bool PLY_ReservePool(PLY_ARRAYS* a, size_t n);
// Room for n more indices in the pool; false when memory is short.
bool PLY_GrowPool(PLY_ARRAYS* a, size_t n);
inline bool PLY_PoolRoom(PLY_ARRAYS* a, size_t n)
{
    return a->poolCap - a->poolUsed >= n || PLY_GrowPool(a, n);
}

// After the last face: gives back pool room far beyond what was used, and
// points every face's pVertex into the pool when it moved.
void PLY_FinishPool(PLY_ARRAYS* a, int nFaces);

// Frees what the arrays own (the pool always; points and faces when owned)
// and clears the faces' index lists.
void PLY_FreeOwned(PLY_ARRAYS* a, int nFaces);

#endif
