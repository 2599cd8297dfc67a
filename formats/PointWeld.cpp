/*
 * Gives equal positions one index through a hash table with linear probing. The slots hold only
 * indices and the positions are read from the caller's points, so every call needs the same
 * points, unchanged, and their count. Index makes room in the table before it probes, so an empty
 * slot always ends the search.
 */
#include "formats/PointWeld.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t Bits(float v)
{
    // -0 takes the bits of 0, so that the two meet in one slot.
    if (v == 0.0f) v = 0.0f;
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

size_t Slot(float x, float y, float z, size_t mask)
{
    uint64_t h = Bits(x) * 0x9E3779B97F4A7C15ull;
    h = (h ^ Bits(y)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ Bits(z)) * 0x165667B19E3779F9ull;
    // The shift folds high bits into the low ones, the only ones the mask keeps.
    return static_cast<size_t>(h ^ (h >> 29)) & mask;
}

} // namespace

PointWeld::~PointWeld() { std::free(slots_); }

bool PointWeld::Grow(const POINT_PLY* points, int nPoints)
{
    // 1024 slots serve 512 points; the 513th needs 2 * 513 = 1026 and doubles the table.
    const size_t size = size_ ? 2 * size_ : 1024;
    uint32_t* bigger = static_cast<uint32_t*>(PLY_AllocLarge(size * sizeof(uint32_t), false));
    if (!bigger) return false;
    std::memset(bigger, 0xFF, size * sizeof(uint32_t));
    const size_t mask = size - 1;
    // Slots depend on the mask, so every point is placed again; all differ, so none are compared.
    for (int i = 0; i < nPoints; ++i) {
        const POINT_PLY& p = points[i];
        size_t s = Slot(p.x, p.y, p.z, mask);
        while (bigger[s] != kEmpty) s = (s + 1) & mask;
        bigger[s] = static_cast<uint32_t>(i);
    }
    // Freed only now, so a failed allocation leaves the old table usable.
    std::free(slots_);
    slots_ = bigger;
    size_ = size;
    mask_ = mask;
    return true;
}

bool PointWeld::Index(float x, float y, float z, PLY_ARRAYS* a, int* nPoints, size_t limit, uint32_t* index)
{
    // At most half full: probes stay short.
    if (2 * (static_cast<size_t>(*nPoints) + 1) > size_ && !Grow(a->points, *nPoints)) return false;
    size_t s = Slot(x, y, z, mask_);
    uint32_t* slots = slots_;
    for (; slots[s] != kEmpty; s = (s + 1) & mask_) {
        const POINT_PLY& p = a->points[slots[s]];
        if (p.x == x && p.y == y && p.z == z) {
            *index = slots[s];
            return true;
        }
    }
    const size_t n = static_cast<size_t>(*nPoints);
    if (n + 1 > a->pointCap && !PLY_GrowPoints(a, n + 1, limit)) return false;
    // Taken after the growth, which may move the array. Slot and count are written last, so a
    // failure leaves both as they were.
    POINT_PLY& p = a->points[n];
    p.x = x;
    p.y = y;
    p.z = z;
    slots[s] = static_cast<uint32_t>(n);
    *index = static_cast<uint32_t>(n);
    ++*nPoints;
    return true;
}
