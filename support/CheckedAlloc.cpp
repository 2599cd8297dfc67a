#include "support/CheckedAlloc.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "support/Fatal.h"

namespace {

std::size_t Bytes(std::size_t count, std::size_t size, const char* context)
{
    if (size != 0 && count > SIZE_MAX / size) FatalError(context, "out of memory");
    const std::size_t bytes = count * size;
    return bytes ? bytes : 1;
}

// Large blocks are mostly written soon after they are had, every page of
// them a fresh page fault: on Linux, asking for huge pages makes that one
// fault per 2 MiB instead of per 4 KiB where the system allows it. Only
// advice: nothing changes where it is not taken.
void* Advised(void* p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t kLarge = std::size_t(8) << 20;
    if (p && bytes >= kLarge) {
        const std::size_t page = 4096;
        const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~std::uintptr_t(page - 1);
        const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~std::uintptr_t(page - 1);
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)bytes;
#endif
    return p;
}

} // namespace

void* MeshMalloc(std::size_t count, std::size_t size, const char* context)
{
    const std::size_t bytes = Bytes(count, size, context);
    void* p = std::malloc(bytes);
    if (!p) FatalError(context, "out of memory");
    return Advised(p, bytes);
}

void* MeshCalloc(std::size_t count, std::size_t size, const char* context)
{
    const std::size_t bytes = Bytes(count, size, context);
    void* p = std::calloc(count ? count : 1, size ? size : 1);
    if (!p) FatalError(context, "out of memory");
    return Advised(p, bytes);
}

void* MeshRealloc(void* block, std::size_t count, std::size_t size, const char* context)
{
    const std::size_t bytes = Bytes(count, size, context);
    void* p = std::realloc(block, bytes);
    if (!p) FatalError(context, "out of memory");
    return Advised(p, bytes);
}
