#ifndef TORVANE_SUPPORT_CHECKEDALLOC_H
#define TORVANE_SUPPORT_CHECKEDALLOC_H

#include <cstddef>

// Allocation for the mesh arrays and the filters' scratch. Each call returns a
// block from the standard allocator (give it back with free) or, when the
// memory cannot be had or count * size overflows, throws torvane::Error through
// FatalError(context, "out of memory"). A request for zero
// bytes still returns a distinct non-null block.
void* MeshMalloc(std::size_t count, std::size_t size, const char* context);
void* MeshCalloc(std::size_t count, std::size_t size, const char* context);
void* MeshRealloc(void* block, std::size_t count, std::size_t size, const char* context);

// Large blocks are mostly written soon after they are had, every page of
// them a fresh page fault: on Linux, blocks of 8 MiB and more are advised to
// take huge pages, one fault per 2 MiB instead of per 4 KiB where the system
// allows it. Only advice: nothing changes where it is not taken. Returns p.
void* Advised(void* p, std::size_t bytes);

// Scratch that goes back to the system the moment it is freed. The standard
// allocator keeps freed blocks below a threshold that grows with the blocks
// it has seen, so the scratch of one stage would stay resident through the
// next one's peak; large scratch is mapped on its own instead (on Linux,
// outside the sanitizers, which watch only the standard allocator's blocks).
// Blocks come zeroed, aligned as the standard allocator's, and are given
// back with ScratchFree alone (null is fine). ScratchCalloc, for blocks that
// are written all over, takes their pages at once, and throws as MeshCalloc
// does. TryScratchGrow, for threads that must not throw, returns null and
// leaves the block as it was when the memory cannot be had, else the block
// of at least `bytes` bytes (its old content kept, the rest undefined); from
// null it gives a new block, whose pages come as they are first written.
void* ScratchCalloc(std::size_t count, std::size_t size, const char* context);
void* TryScratchGrow(void* block, std::size_t bytes);
void ScratchFree(void* block);

#endif
