#ifndef TORVANE_FORMATS_MESHSTATUS_H
#define TORVANE_FORMATS_MESHSTATUS_H

#include <string>

// Why a mesh file could not be read, in the two texts PLY_FatalError prints:
// "Error: <context> : <detail>". The readers beyond PLY put the reader, the
// file's name and the line (or triangle and byte) in the context:
// "(ReadOBJ) part.obj line 12", and what was expected in the detail.
struct MeshStatus {
    std::string context;
    std::string detail;
};

// Fills status (when not null) with the context and the printf-formatted
// detail; returns false so that a failing stage can return its result.
bool MeshFail(MeshStatus* status, const std::string& context, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

#endif
