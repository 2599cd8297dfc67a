#include "measure/UninitializedArray.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void* UninitializedBlock(std::size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where the system does not take it nothing changes.
    const std::size_t kLarge = std::size_t(8) << 20, page = 4096;
    if (bytes >= kLarge) {
        const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~std::uintptr_t(page - 1);
        const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~std::uintptr_t(page - 1);
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return p;
}
