#ifndef TORVANE_MESH_LOADREPORT_H
#define TORVANE_MESH_LOADREPORT_H

#include <functional>
#include <string>

// Runs load (the reader and the adjacency builder, which report on standard
// output) with that report shown on standard output unless quiet. Every
// header rejection line of the reader ("ScanPlyHeader ERROR ...") also goes
// to standard error as it is written, before the reader's fatal line, so the
// reason reaches the user with quiet too; it is not repeated there when the
// report is shown and both streams are the same file. An exception from
// load (the reader's torvane::Error) passes through, the streams restored.
// Not for two threads at once: it points the process's stdout elsewhere.
// With rejections not null those lines are appended there instead of going
// to standard error (the library keeps them for its error's message).
void LoadReporting(bool quiet, const std::function<void()>& load, std::string* rejections = nullptr);

#endif
