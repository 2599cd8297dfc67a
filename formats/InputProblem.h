#ifndef TORVANE_FORMATS_INPUTPROBLEM_H
#define TORVANE_FORMATS_INPUTPROBLEM_H

#include <string>

// Why the file cannot be read, in the system's words ("No such file or
// directory", "Permission denied", "Is a directory"), or empty when it can be
// opened for reading. Opens without waiting (a FIFO is not waited for) and
// reads nothing.
std::string InputProblem(const char* path);

#endif
