#ifndef TORVANE_MESH_MESHFATAL_H
#define TORVANE_MESH_MESHFATAL_H

// The mesh layer's one fatal path (support/Fatal.h): writes "Error: <context> : <detail>" to
// standard error and exits with status 1, the reader's line and status.
[[noreturn]] void MeshFatalError(const char* context, const char* detail);

#endif
