#include "measure/MeshView.h"

bool CheckMeshView(const MeshView& mesh, const char* what, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = std::string(what) + why;
        return false;
    };
    if (mesh.nPoints < 0 || mesh.nFaces < 0) return fail("negative counts");
    if ((mesh.nPoints > 0 && !mesh.points) || (mesh.nFaces > 0 && !mesh.faces)) return fail("no arrays");
    const uint32_t n = static_cast<uint32_t>(mesh.nPoints);
    for (int f = 0; f < mesh.nFaces; ++f) {
        const FACE_PLY& face = mesh.faces[f];
        if (face.nVertex > 0 && !face.pVertex) return fail("face " + std::to_string(f) + " has no corner list");
        for (int k = 0; k < face.nVertex; ++k)
            if (face.pVertex[k] >= n)
                return fail("face " + std::to_string(f) + " names point " + std::to_string(face.pVertex[k]) + " of " +
                            std::to_string(n));
    }
    return true;
}
