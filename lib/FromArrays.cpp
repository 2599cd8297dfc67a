#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/MeshImpl.h"
#include "ply/PlyFinish.h"
#include "support/CheckedAlloc.h"

namespace torvane {
namespace lib {
namespace {

const char kContext[] = "(torvane::Mesh::FromArrays)";

[[noreturn]] void Refuse(const std::string& detail)
{
    throw Error(kContext, detail);
}

// Checks what the readers refuse, so that no face is dropped by the last
// stage and face f of the result is face f of the arrays.
std::size_t CheckArrays(int nPoints, const float* xyz, int nFaces, const int* sizes, const uint32_t* corners)
{
    if (nPoints < 0 || nFaces < 0) Refuse("negative count");
    if ((nPoints > 0 && !xyz) || (nFaces > 0 && (!sizes || !corners))) Refuse("no array for a nonzero count");
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(nPoints); ++i)
        if (!std::isfinite(xyz[i]))
            Refuse("point " + std::to_string(i / 3) + ": coordinate " + std::to_string(i % 3) + " is not finite");
    std::size_t total = 0;
    for (int f = 0; f < nFaces; ++f) {
        if (sizes[f] < 3 || sizes[f] > 255)
            Refuse("face " + std::to_string(f) + ": " + std::to_string(sizes[f]) + " corners, not from 3 to 255");
        for (int c = 0; c < sizes[f]; ++c)
            if (corners[total + c] >= static_cast<uint32_t>(nPoints))
                Refuse("face " + std::to_string(f) + ": corner " + std::to_string(corners[total + c]) +
                       " is not below the point count " + std::to_string(nPoints));
        total += static_cast<std::size_t>(sizes[f]);
    }
    return total;
}

} // namespace

void BuildFromArrays(Mesh::Impl* impl, int nPoints, const float* xyz, int nFaces, const int* sizes,
                     const uint32_t* corners)
{
    const std::size_t total = CheckArrays(nPoints, xyz, nFaces, sizes, corners);
    CMeshAdjacent& mesh = impl->working;
    mesh.Release();
    // Owned here until the mesh takes them, so that memory that cannot be had
    // (the one failure left) leaves nothing behind.
    struct Blocks {
        POINT_PLY* points = nullptr;
        FACE_PLY* faces = nullptr;
        uint32_t* pool = nullptr;
        int owned = 0;  // faces whose own block replaced their place in the pool
        ~Blocks()
        {
            for (int f = 0; f < owned; ++f) std::free(faces[f].pVertex);
            std::free(pool);
            std::free(faces);
            std::free(points);
        }
    } b;
    b.points = static_cast<POINT_PLY*>(MeshCalloc(static_cast<std::size_t>(nPoints), sizeof(POINT_PLY), kContext));
    for (int i = 0; i < nPoints; ++i) {
        b.points[i].x = xyz[3 * i];
        b.points[i].y = xyz[3 * i + 1];
        b.points[i].z = xyz[3 * i + 2];
    }
    // The last stage takes the corners in one pool; the mesh one block per face.
    b.faces = static_cast<FACE_PLY*>(MeshCalloc(static_cast<std::size_t>(nFaces), sizeof(FACE_PLY), kContext));
    b.pool = static_cast<uint32_t*>(MeshMalloc(total, sizeof(uint32_t), kContext));
    std::memcpy(b.pool, corners, total * sizeof(uint32_t));
    std::size_t at = 0;
    for (int f = 0; f < nFaces; ++f) {
        b.faces[f].nVertex = static_cast<uint8_t>(sizes[f]);
        b.faces[f].pVertex = b.pool + at;
        at += static_cast<std::size_t>(sizes[f]);
    }
    int kept = nFaces;
    const uint8_t types[5] = {4, 0, 0, 0, 0};  // float coordinates, nothing else
    LoadQuietly(false, [&] { PLY_FinishMesh(nPoints, b.points, &kept, b.faces, &b.pool, types, "arrays"); });
    for (; b.owned < kept; ++b.owned) {
        FACE_PLY& face = b.faces[b.owned];
        uint32_t* own = static_cast<uint32_t*>(MeshMalloc(face.nVertex, sizeof(uint32_t), kContext));
        std::memcpy(own, face.pVertex, face.nVertex * sizeof(uint32_t));
        face.pVertex = own;
    }
    mesh.nPoints = nPoints;
    mesh.pPoints = b.points;
    mesh.nFaces = kept;
    mesh.pFaces = b.faces;
    b.points = nullptr;
    b.faces = nullptr;
    b.owned = 0;
    LoadQuietly(false, [&] { mesh.BuildAdjacency(); });
    impl->frame = MeasureInputFrame(mesh);
    mesh.Normalisation(1.0f);
    mesh.ComputeNormals();
}

} // namespace lib
} // namespace torvane
