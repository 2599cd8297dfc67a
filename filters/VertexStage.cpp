// The fast stage computes every face's frame first, in parts on threads, and
// then every vertex's move, in parts again: a vertex reads only its own
// position and the frames, so moving it at once leaves every other sum as it
// was, and the parts give the floats of one loop. Each vertex asks for the
// records of the faces of a vertex some places on: a vertex's faces lie
// apart in the numbering as a rule.

#include "filters/VertexStage.h"

#include <vector>

#include "filters/Scratch.h"
#include "support/InParallel.h"

void VertexStagePlain(CMeshAdjacent* mesh)
{
    if (!mesh->HasAdjacency()) return;
    std::vector<FaceFrame> frame(static_cast<std::size_t>(mesh->nFaces));
    for (int f = 0; f < mesh->nFaces; ++f) frame[f] = FrameOfFace(*mesh, f);
    std::vector<Vector> moved(static_cast<std::size_t>(mesh->nPoints));
    for (int v = 0; v < mesh->nPoints; ++v) {
        const POINT_PLY& point = mesh->pPoints[v];
        const Vector p(point.x, point.y, point.z);
        float W = 0.0f;
        Vector S;
        for (uint32_t f : mesh->VertexAdj(v).lPolygons) {
            const float A = frame[f].area;
            const Vector c(frame[f].cx, frame[f].cy, frame[f].cz);
            const Vector m(mesh->pFaces[f].nx, mesh->pFaces[f].ny, mesh->pFaces[f].nz);
            const Vector d = c - p;
            W = W + A;
            S = S + (m * (d % m)) * A;
        }
        moved[v] = p;
        if (W != 0.0f) {
            const float inverse = 1.0f / W;
            moved[v] = Vector(inverse * S.x + p.x, inverse * S.y + p.y, inverse * S.z + p.z);
        }
    }
    for (int v = 0; v < mesh->nPoints; ++v) {
        mesh->pPoints[v].x = moved[v].x;
        mesh->pPoints[v].y = moved[v].y;
        mesh->pPoints[v].z = moved[v].z;
    }
    mesh->ComputeNormals();
}

namespace {

const std::size_t kAheadPoints = 8;

} // namespace

void VertexStageFrom(CMeshAdjacent* mesh, const FaceData& data)
{
    POINT_PLY* const points = mesh->pPoints;
    auto frameOf = [&data](uint32_t f) { return data.frame + data.frameStride * f; };
    auto normalOf = [&data](uint32_t f) { return data.normal + data.normalStride * f; };
    InParallelLight(static_cast<std::size_t>(mesh->nPoints), 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t v = first; v < last; ++v) {
            if (v + kAheadPoints < last)
                for (uint32_t f : mesh->VertexAdj(static_cast<int>(v + kAheadPoints)).lPolygons) {
                    __builtin_prefetch(frameOf(f));
                    __builtin_prefetch(normalOf(f));
                }
            POINT_PLY& point = points[v];
            const float px = point.x, py = point.y, pz = point.z;
            float w = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
            for (uint32_t f : mesh->VertexAdj(static_cast<int>(v)).lPolygons) {
                const float* c = frameOf(f);
                const float* m = normalOf(f);
                const float area = c[3];
                const float dx = c[0] - px, dy = c[1] - py, dz = c[2] - pz;
                const float along = (dx * m[0] + dy * m[1]) + dz * m[2];
                w = w + area;
                sx = sx + (m[0] * along) * area;
                sy = sy + (m[1] * along) * area;
                sz = sz + (m[2] * along) * area;
            }
            if (w != 0.0f) {
                const float inverse = 1.0f / w;
                point.x = inverse * sx + px;
                point.y = inverse * sy + py;
                point.z = inverse * sz + pz;
            }
        }
    }, static_cast<std::size_t>(mesh->nFaces));
    mesh->ComputeNormals();
}

void VertexStage(CMeshAdjacent* mesh)
{
    if (!mesh->HasAdjacency()) return;
    const std::size_t nf = static_cast<std::size_t>(mesh->nFaces);
    // Frame and normal side by side, half a cache line a face.
    Scratch<float> record(8 * nf);
    const FACE_PLY* faces = mesh->pFaces;
    InParallelLight(nf, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) {
            if (f + kFramesAhead < last) PrefetchCorners(*mesh, static_cast<int>(f + kFramesAhead));
            float* r = record.get() + 8 * f;
            StoreFrame(*mesh, static_cast<int>(f), r);
            r[4] = faces[f].nx;
            r[5] = faces[f].ny;
            r[6] = faces[f].nz;
            r[7] = 0.0f;
        }
    }, static_cast<std::size_t>(mesh->nFaces));
    VertexStageFrom(mesh, {record.get(), 8, record.get() + 4, 8});
}
