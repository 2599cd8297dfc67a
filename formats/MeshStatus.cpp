/*
 * Formats a failure's detail in a fixed buffer, cutting it after 511 characters, and stores it
 * with the context if a status was given.
 */
#include "formats/MeshStatus.h"

#include <cstdarg>
#include <cstdio>

bool MeshFail(MeshStatus* status, const std::string& context, const char* format, ...)
{
    if (!status) return false;
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    status->context = context;
    status->detail = detail;
    return false;
}
