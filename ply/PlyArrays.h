#ifndef TORVANE_PLY_PLYARRAYS_H
#define TORVANE_PLY_PLYARRAYS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// A block of the given bytes (at least 1), zeroed when asked, with
// huge-page advice when large; null when memory is short. Give it back
// with free.
void* PLY_AllocLarge(size_t bytes, bool zeroed);

// Scratch records in one such block, freed with the holder.
template <typename T>
class PlyBlock {
public:
    PlyBlock() = default;
    PlyBlock(const PlyBlock&) = delete;
    PlyBlock& operator=(const PlyBlock&) = delete;
    ~PlyBlock() { Release(); }
    // n records, all bytes zero (or left as they come); false when memory is short.
    bool Take(size_t n, bool zeroed)
    {
        Release();
        if (n > SIZE_MAX / sizeof(T)) return false;
        p = static_cast<T*>(PLY_AllocLarge(n * sizeof(T), zeroed));
        count = p ? n : 0;
        return p != nullptr;
    }
    void Release()
    {
        std::free(p);
        p = nullptr;
        count = 0;
    }
    T* data() const { return p; }
    size_t size() const { return count; }

private:
    T* p = nullptr;
    size_t count = 0;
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
