#ifndef TORVANE_SUPPORT_FATAL_H
#define TORVANE_SUPPORT_FATAL_H

// The one fatal path below the mesh: throws torvane::Error(context, detail)
// (support/Error.h). The programs print it as "Error: <context> : <detail>"
// after standard output and end with status 1 (support/TopLevel.h), the
// reader's line and status.
[[noreturn]] void FatalError(const char* context, const char* detail);

#endif
