#ifndef TORVANE_MESH_MESHFATAL_H
#define TORVANE_MESH_MESHFATAL_H

// The mesh layer's one fatal path (support/Fatal.h): throws torvane::Error,
// which a program prints as "Error: <context> : <detail>" with status 1.
[[noreturn]] void MeshFatalError(const char* context, const char* detail);

#endif
