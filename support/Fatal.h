#ifndef TORVANE_SUPPORT_FATAL_H
#define TORVANE_SUPPORT_FATAL_H

// The one fatal path below the mesh: flushes standard output (a trace
// written there comes first), writes "Error: <context> : <detail>" to
// standard error and exits with status 1, the reader's line and status.
[[noreturn]] void FatalError(const char* context, const char* detail);

#endif
