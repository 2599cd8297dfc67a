/*
 * Throws the two texts as one torvane::Error, so control never returns here.
 */
#include "support/Fatal.h"

#include "support/Error.h"

void FatalError(const char* context, const char* detail)
{
    throw torvane::Error(context, detail);
}
