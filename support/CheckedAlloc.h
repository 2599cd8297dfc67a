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

#endif
