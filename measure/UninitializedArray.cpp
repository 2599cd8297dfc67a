/*
 * Allocates uncleared blocks with malloc, passed through Advised.
 */
#include "measure/UninitializedArray.h"

#include "support/CheckedAlloc.h"

void* UninitializedBlock(std::size_t bytes)
{
    // malloc(0) may return null, which would pass for failure.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return Advised(p, bytes);
}
