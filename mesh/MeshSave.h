#ifndef TORVANE_MESH_MESHSAVE_H
#define TORVANE_MESH_MESHSAVE_H

#include <string>

#include "mesh/InputFrame.h"
#include "mesh/Mesh.h"

// How a working copy is written: what torvane-batch -o writes and what the
// library's Mesh::Save writes, in one place so that both give the same bytes.
struct MeshSaveOptions {
    bool ascii = false;       // a PLY as text instead of binary little endian
    bool unitSphere = false;  // the normalised positions, not the input's
};

// Writes mesh to path by its extension (formats/MeshWrite.h: .obj and .off as
// text, any other name as PLY with the point normals), its positions mapped
// back into the input's coordinates through frame unless unitSphere. Goes
// through formats/SafeOutput.h: the target is replaced only by a complete,
// synced file. A position that is not finite once mapped back is refused
// before anything is written. False, the target left as it was, with the
// reason in *error.
bool SaveMesh(const std::string& path, const InputFrame& frame, const CMesh& mesh, const MeshSaveOptions& options,
              std::string* error);

#endif
