#ifndef TORVANE_BATCH_LOADREPORT_H
#define TORVANE_BATCH_LOADREPORT_H

#include <functional>
#include <string>

// Runs load (the reader and the adjacency builder, which report on standard
// output) with that report shown on standard output unless quiet. Every
// header rejection line of the reader ("ScanPlyHeader ERROR ...") also goes
// to standard error as it is written, before the reader's fatal line, so the
// reason reaches the user with quiet too; it is not repeated there when the
// report is shown and both streams are the same file.
void LoadReporting(bool quiet, const std::function<void()>& load);

#endif
