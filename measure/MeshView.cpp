/*
 * Checks that a borrowed mesh can be indexed without leaving its arrays. Counts and array pointers
 * are tested first, then the faces are scanned in parallel parts, and the lowest-numbered faulty
 * face is examined again after the scan to word the message.
 */
#include "measure/MeshView.h"

#include <vector>

#include "measure/Parts.h"
#include "support/InParallel.h"

namespace {

bool FaceHolds(const FACE_PLY& face, uint32_t n)
{
    if (face.nVertex > 0 && !face.pVertex) return false;
    for (int k = 0; k < face.nVertex; ++k)
        if (face.pVertex[k] >= n) return false;
    return true;
}

} // namespace

bool CheckMeshView(const MeshView& mesh, const char* what, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = std::string(what) + why;
        return false;
    };
    if (mesh.nPoints < 0 || mesh.nFaces < 0) return fail("negative counts");
    if ((mesh.nPoints > 0 && !mesh.points) || (mesh.nFaces > 0 && !mesh.faces)) return fail("no arrays");
    // Converted only after the negative counts are turned away, which would wrap to huge limits.
    const uint32_t n = static_cast<uint32_t>(mesh.nPoints);
    // Each part finds its own first faulty face; the first part with one
    // holds the first of all, which is then named.
    const std::size_t faces = static_cast<std::size_t>(mesh.nFaces);
    const std::size_t parts = ParallelParts(faces, kMeasureItemsPerPart);
    // The value faces, one past the last index, marks a part without a fault. Each part writes
    // only its own slot, so no lock is needed.
    std::vector<std::size_t> firstBad(parts, faces);
    InParallel(parts, [&](std::size_t p) {
        for (std::size_t f = PartBegin(faces, parts, p), end = PartBegin(faces, parts, p + 1); f < end; ++f)
            if (!FaceHolds(mesh.faces[f], n)) {
                firstBad[p] = f;
                // Ends this part only; the others scan on, as one may hold an earlier fault.
                return;
            }
    });
    for (std::size_t bad : firstBad) {
        if (bad == faces) continue;
        const FACE_PLY& face = mesh.faces[bad];
        if (face.nVertex > 0 && !face.pVertex) return fail("face " + std::to_string(bad) + " has no corner list");
        for (int k = 0; k < face.nVertex; ++k)
            if (face.pVertex[k] >= n)
                return fail("face " + std::to_string(bad) + " names point " + std::to_string(face.pVertex[k]) + " of " +
                            std::to_string(n));
    }
    return true;
}
