#ifndef TORVANE_BATCH_LOADREPORT_H
#define TORVANE_BATCH_LOADREPORT_H

#include <functional>
#include <string>

// Why the file cannot be read, in the system's words ("No such file or
// directory", "Permission denied", "Is a directory"), or empty when it can be
// opened for reading. Opens without waiting (a FIFO is not waited for) and
// reads nothing.
std::string InputProblem(const char* path);

// Runs load (the reader and the adjacency builder, which report on standard
// output) with that report shown on standard output unless quiet. Every
// header rejection line of the reader ("ScanPlyHeader ERROR ...") also goes
// to standard error as it is written, before the reader's fatal line, so the
// reason reaches the user with quiet too; it is not repeated there when the
// report is shown and both streams are the same file.
void LoadReporting(bool quiet, const std::function<void()>& load);

#endif
