/*
 * Wraps malloc, calloc and realloc so that a byte count that overflows, or memory that cannot be
 * had, goes to PLY_FatalError under the caller's context.
 */
#include "mesh/CheckedAlloc.h"

#include <cstdint>
#include <cstdlib>

#include "ply/readPLY.h"

namespace {

std::size_t Bytes(std::size_t count, std::size_t size, const char* context)
{
    if (size != 0 && count > SIZE_MAX / size) PLY_FatalError(context, "out of memory");
    const std::size_t bytes = count * size;
    // Zero bytes become one, since malloc(0) may return null, which the callers would take for a
    // failure.
    return bytes ? bytes : 1;
}

} // namespace

void* MeshMalloc(std::size_t count, std::size_t size, const char* context)
{
    void* p = std::malloc(Bytes(count, size, context));
    if (!p) PLY_FatalError(context, "out of memory");
    return p;
}

void* MeshCalloc(std::size_t count, std::size_t size, const char* context)
{
    // Called only for its overflow check; the byte count is dropped.
    Bytes(count, size, context);
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) PLY_FatalError(context, "out of memory");
    return p;
}

void* MeshRealloc(void* block, std::size_t count, std::size_t size, const char* context)
{
    void* p = std::realloc(block, Bytes(count, size, context));
    if (!p) PLY_FatalError(context, "out of memory");
    return p;
}
