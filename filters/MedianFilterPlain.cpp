/*
 * Gathers each face's candidates, turns them into angle keys and writes the picked normal straight
 * into the face record, so the faces must be taken in index order. The buffers are shared by all
 * faces of a pass. The vertex stage runs only after the last face, since it works from the
 * filtered normals.
 */
#include "filters/MedianFilterPlain.h"

#include <vector>

#include "filters/MedianSelect.h"
#include "filters/VertexStage.h"

namespace {

Vector NormalOf(const FACE_PLY& face)
{
    return Vector(face.nx, face.ny, face.nz);
}

} // namespace

void MedianFilterNormalsPlain(CMeshAdjacent* mesh, bool weighted)
{
    if (!mesh->HasAdjacency()) return;
    FACE_PLY* faces = mesh->pFaces;
    std::vector<uint32_t> candidates;
    std::vector<float> keys;
    // seenBy[f] == j + 1: face f is j or already among j's candidates.
    std::vector<uint32_t> seenBy(static_cast<std::size_t>(mesh->nFaces), 0);
    for (int j = 0; j < mesh->nFaces; ++j) {
        const IndexSpan edges = mesh->PolygonAdj(j).lPolygons;
        if (edges.empty()) continue;
        // The + 1 keeps face 0's mark apart from the initial zeros. As each face has its own mark,
        // seenBy needs no clearing between faces.
        const uint32_t mark = static_cast<uint32_t>(j) + 1;
        seenBy[j] = mark;
        candidates.clear();
        for (uint32_t f : edges) {
            seenBy[f] = mark;
            candidates.push_back(f);
        }
        FACE_PLY& face = faces[j];
        for (int k = 0; k < face.nVertex; ++k)
            for (uint32_t f : mesh->VertexAdj(static_cast<int>(face.pVertex[k])).lPolygons) {
                if (seenBy[f] == mark) continue;
                seenBy[f] = mark;
                candidates.push_back(f);
            }
        const Vector n = NormalOf(face);
        keys.clear();
        for (uint32_t f : candidates) keys.push_back(MedianKey(n % NormalOf(faces[f])));
        // The edge neighbours lead the list, so their count is enough to say which entries weigh
        // double: 3 of them and 9 others make N = 15, position 7.
        const std::size_t pick = MedianSelectPlain(keys.data(), keys.size(), weighted ? edges.size() : 0);
        const Vector chosen = NormalOf(faces[candidates[pick]]);
        face.nx = chosen.x;
        face.ny = chosen.y;
        face.nz = chosen.z;
    }
}

void MedianFilterPlain(CMeshAdjacent* mesh, bool weighted)
{
    if (!mesh->HasAdjacency()) return;
    MedianFilterNormalsPlain(mesh, weighted);
    VertexStagePlain(mesh);
}
