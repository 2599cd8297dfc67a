/*
 * Large blocks circulate between the callers and one process-wide list, while small ones go
 * straight to malloc and free. TakeBlock searches the list before it allocates; GiveBackBlock
 * appends to it and drops the oldest entry once it is over the limit. A block is listed only while
 * no caller holds it. The capacity TakeBlock reports must come back unchanged, since it decides
 * whether the block is kept and which requests it can serve.
 */
#include "filters/Scratch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/CheckedAlloc.h"
#include "mesh/MeshFatal.h"

namespace {

// Smaller blocks come and go through malloc's own free lists well enough.
const std::size_t kKeptFrom = std::size_t(1) << 20;

// Blocks start on a cache line; the pointer malloc gave sits just before.
const std::size_t kLine = 64;

void* Aligned(std::size_t bytes)
{
    if (bytes > SIZE_MAX - kLine - sizeof(void*)) MeshFatalError("(filters)", "out of memory");
    char* raw = static_cast<char*>(MeshMalloc(bytes + kLine + sizeof(void*), 1, "(filters)"));
    // Leaves room for the pointer, then rounds up to a line: with 8-byte pointers, raw at 16 gives
    // (16 + 8 + 63) & ~63 = 64, and the pointer sits at 56.
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kLine - 1) & ~std::uintptr_t(kLine - 1);
    char* block = raw + (at - reinterpret_cast<std::uintptr_t>(raw));
    std::memcpy(block - sizeof(void*), &raw, sizeof(void*));
    return block;
}

void FreeAligned(void* block)
{
    void* raw;
    std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

struct Kept {
    void* block;
    std::size_t capacity;
};

// Oldest first. Never destroyed: a pass may give a block back during exit.
struct Keeper {
    std::mutex lock;
    std::vector<Kept> blocks;
};

Keeper& TheKeeper()
{
    static Keeper* keeper = new Keeper;
    return *keeper;
}

} // namespace

void* TakeBlock(std::size_t bytes, std::size_t* capacity)
{
    if (bytes >= kKeptFrom) {
        Keeper& k = TheKeeper();
        std::lock_guard<std::mutex> hold(k.lock);
        std::size_t best = k.blocks.size();
        for (std::size_t i = 0; i < k.blocks.size(); ++i) {
            const std::size_t c = k.blocks[i].capacity;
            // The smallest fit wins, the oldest on a tie; halving c avoids the overflow that
            // doubling bytes could bring.
            if (c >= bytes && c / 2 <= bytes && (best == k.blocks.size() || c < k.blocks[best].capacity)) best = i;
        }
        if (best < k.blocks.size()) {
            const Kept taken = k.blocks[best];
            k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(best));
            *capacity = taken.capacity;
            return taken.block;
        }
    }
    *capacity = bytes;
    return Aligned(bytes);
}

void GiveBackBlock(void* block, std::size_t capacity)
{
    if (capacity < kKeptFrom) {
        FreeAligned(block);
        return;
    }
    void* dropped = nullptr;
    {
        Keeper& k = TheKeeper();
        std::lock_guard<std::mutex> hold(k.lock);
        k.blocks.push_back({block, capacity});
        if (k.blocks.size() > kKeptBlocks) {
            dropped = k.blocks.front().block;
            k.blocks.erase(k.blocks.begin());
        }
    }
    // Freed after the lock is released, so other threads don't wait on it.
    if (dropped) FreeAligned(dropped);
}

void FreeKeptBlocks()
{
    std::vector<Kept> blocks;
    {
        Keeper& k = TheKeeper();
        std::lock_guard<std::mutex> hold(k.lock);
        // Blocks still held by callers aren't listed, so they stay valid.
        blocks.swap(k.blocks);
    }
    for (const Kept& b : blocks) FreeAligned(b.block);
}
