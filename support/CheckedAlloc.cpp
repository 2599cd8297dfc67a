#include "support/CheckedAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

} // namespace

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

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_SCRATCH_MAPPED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TORVANE_SCRATCH_MAPPED 0
#endif
#endif
#if !defined(TORVANE_SCRATCH_MAPPED) && defined(__linux__)
#define TORVANE_SCRATCH_MAPPED 1
#endif
#if !defined(TORVANE_SCRATCH_MAPPED)
#define TORVANE_SCRATCH_MAPPED 0
#endif

// Each block starts with its header, one cache line: the bytes it spans
// (the header included) and whether it is mapped.
struct ScratchHeader {
    std::size_t span;
    bool mapped;
};
const std::size_t kScratchHeader = 64;
static_assert(sizeof(ScratchHeader) <= kScratchHeader, "the header fits its line");

#if TORVANE_SCRATCH_MAPPED
// Below this the standard allocator's reuse serves: the blocks are few and
// small next to the arrays.
const std::size_t kScratchMapped = std::size_t(256) << 10;
#endif

ScratchHeader* HeaderOf(void* block)
{
    return reinterpret_cast<ScratchHeader*>(static_cast<char*>(block) - kScratchHeader);
}

// A block of `span` bytes, the header included, zeroed; null when the memory
// cannot be had. A populated mapping takes its pages in one call instead of a
// page fault each (the vertex face lists of 3M faces on three threads: 27 ms
// with a fault a page, 10 ms populated): for blocks that are written whole.
void* NewScratch(std::size_t span, bool populate)
{
    char* base = nullptr;
    bool mapped = false;
    (void)populate;
#if TORVANE_SCRATCH_MAPPED
    if (span >= kScratchMapped) {
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
        void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        base = static_cast<char*>(p);
        mapped = true;
    }
#endif
    if (!mapped) {
        base = static_cast<char*>(std::calloc(1, span));
        if (!base) return nullptr;
    }
    ScratchHeader* h = reinterpret_cast<ScratchHeader*>(base);
    h->span = span;
    h->mapped = mapped;
    return base + kScratchHeader;
}

} // namespace

void* ScratchCalloc(std::size_t count, std::size_t size, const char* context)
{
    const std::size_t bytes = Bytes(count, size, context);
    if (bytes > SIZE_MAX - kScratchHeader) FatalError(context, "out of memory");
    void* p = NewScratch(bytes + kScratchHeader, true);
    if (!p) FatalError(context, "out of memory");
    return p;
}

void* TryScratchGrow(void* block, std::size_t bytes)
{
    if (bytes > SIZE_MAX - kScratchHeader) return nullptr;
    const std::size_t span = bytes + kScratchHeader;
    if (!block) return NewScratch(span, false);
    ScratchHeader* h = HeaderOf(block);
    if (span <= h->span) return block;
#if TORVANE_SCRATCH_MAPPED
    if (h->mapped) {
        // The pages move, their content is not copied.
        void* p = mremap(h, h->span, span, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) return nullptr;
        h = static_cast<ScratchHeader*>(p);
        h->span = span;
        return reinterpret_cast<char*>(p) + kScratchHeader;
    }
#endif
    void* p = NewScratch(span, false);
    if (!p) return nullptr;
    std::memcpy(p, block, h->span - kScratchHeader);
    ScratchFree(block);
    return p;
}

void ScratchFree(void* block)
{
    if (!block) return;
    ScratchHeader* h = HeaderOf(block);
#if TORVANE_SCRATCH_MAPPED
    if (h->mapped) {
        munmap(h, h->span);
        return;
    }
#endif
    std::free(h);
}
