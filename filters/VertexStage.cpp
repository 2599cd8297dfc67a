// The fast stage computes every face's frame first, in parts on threads, and
// then every vertex's move, in parts again: a vertex reads only its own
// position and the frames, so moving it at once leaves every other sum as it
// was, and the parts give the floats of one loop. Four vertices move at
// once, one a lane, each lane's sums in the scalar steps. On a mesh too
// large for the caches each vertex asks for the records of the faces of a
// vertex some places on: a vertex's faces lie apart in the numbering as a
// rule.

#include "filters/VertexStage.h"

#include <vector>

#include "filters/Scratch.h"
#include "support/FourLanes.h"
#include "support/InParallel.h"
#include "support/Prefetch.h"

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

#if defined(TORVANE_FOUR_LANES)
// The stage for points v to v + 3 at once, a point a lane, each lane's sums
// over its own faces in list order in the scalar steps. A lane past the end
// of its list reads a face of zero frame and normal, and its projection is
// masked to +0: it adds zeros, and a sum that starts at +0 is never -0, so
// its floats stay as they are.
void MoveFourPoints(POINT_PLY* points, const AdjacencyLists& lists, uint32_t v, const FaceData& data)
{
    alignas(16) static const float kNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    IndexSpan faces[4];
    uint32_t most = 0;
    for (uint32_t j = 0; j < 4; ++j) {
        faces[j] = lists.VertexFaces(v + j);
        if (faces[j].count > most) most = faces[j].count;
    }
    __m128 px = _mm_setr_ps(points[v].x, points[v + 1].x, points[v + 2].x, points[v + 3].x);
    __m128 py = _mm_setr_ps(points[v].y, points[v + 1].y, points[v + 2].y, points[v + 3].y);
    __m128 pz = _mm_setr_ps(points[v].z, points[v + 1].z, points[v + 2].z, points[v + 3].z);
    __m128 w = _mm_setzero_ps(), sx = _mm_setzero_ps(), sy = _mm_setzero_ps(), sz = _mm_setzero_ps();
    const __m128i counts = _mm_setr_epi32(static_cast<int>(faces[0].count), static_cast<int>(faces[1].count),
                                          static_cast<int>(faces[2].count), static_cast<int>(faces[3].count));
    for (uint32_t k = 0; k < most; ++k) {
        auto frameIn = [&](uint32_t j) {
            return k < faces[j].count ? data.frame + data.frameStride * faces[j].first[k] : kNone;
        };
        auto normalIn = [&](uint32_t j) {
            return k < faces[j].count ? data.normal + data.normalStride * faces[j].first[k] : kNone;
        };
        __m128 cx = _mm_loadu_ps(frameIn(0)), cy = _mm_loadu_ps(frameIn(1)), cz = _mm_loadu_ps(frameIn(2)),
               area = _mm_loadu_ps(frameIn(3));
        _MM_TRANSPOSE4_PS(cx, cy, cz, area);
        __m128 mx = _mm_loadu_ps(normalIn(0)), my = _mm_loadu_ps(normalIn(1)), mz = _mm_loadu_ps(normalIn(2)),
               mw = _mm_loadu_ps(normalIn(3));
        _MM_TRANSPOSE4_PS(mx, my, mz, mw);
        const __m128 in = _mm_castsi128_ps(_mm_cmpgt_epi32(counts, _mm_set1_epi32(static_cast<int>(k))));
        const __m128 dx = _mm_sub_ps(cx, px), dy = _mm_sub_ps(cy, py), dz = _mm_sub_ps(cz, pz);
        const __m128 along = _mm_and_ps(
            in, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, mx), _mm_mul_ps(dy, my)), _mm_mul_ps(dz, mz)));
        w = _mm_add_ps(w, area);
        sx = _mm_add_ps(sx, _mm_mul_ps(_mm_mul_ps(mx, along), area));
        sy = _mm_add_ps(sy, _mm_mul_ps(_mm_mul_ps(my, along), area));
        sz = _mm_add_ps(sz, _mm_mul_ps(_mm_mul_ps(mz, along), area));
    }
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), w);
    alignas(16) float W[4], X[4], Y[4], Z[4];
    _mm_store_ps(W, w);
    _mm_store_ps(X, _mm_add_ps(_mm_mul_ps(inverse, sx), px));
    _mm_store_ps(Y, _mm_add_ps(_mm_mul_ps(inverse, sy), py));
    _mm_store_ps(Z, _mm_add_ps(_mm_mul_ps(inverse, sz), pz));
    for (uint32_t j = 0; j < 4; ++j)
        if (W[j] != 0.0f) {
            points[v + j].x = X[j];
            points[v + j].y = Y[j];
            points[v + j].z = Z[j];
        }
}
#endif

} // namespace

void VertexStageFrom(CMeshAdjacent* mesh, const FaceData& data)
{
    POINT_PLY* const points = mesh->pPoints;
    auto frameOf = [&data](uint32_t f) { return data.frame + data.frameStride * f; };
    auto normalOf = [&data](uint32_t f) { return data.normal + data.normalStride * f; };
    const AdjacencyLists& lists = mesh->Lists();
    const bool askAhead = AskAhead(static_cast<std::size_t>(mesh->nFaces));
    auto ahead = [&](std::size_t v, std::size_t last) {
        if (askAhead && v + kAheadPoints < last)
            for (uint32_t f : lists.VertexFaces(static_cast<uint32_t>(v + kAheadPoints))) {
                Prefetch(frameOf(f));
                Prefetch(normalOf(f));
            }
    };
    InParallelLight(static_cast<std::size_t>(mesh->nPoints), 4, [&](std::size_t first, std::size_t last) {
        std::size_t v = first;
#if defined(TORVANE_FOUR_LANES)
        for (; v + 4 <= last; v += 4) {
            for (std::size_t k = v; k < v + 4; ++k) ahead(k, last);
            MoveFourPoints(points, lists, static_cast<uint32_t>(v), data);
        }
#endif
        for (; v < last; ++v) {
            ahead(v, last);
            POINT_PLY& point = points[v];
            const float px = point.x, py = point.y, pz = point.z;
            float w = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
            for (uint32_t f : lists.VertexFaces(static_cast<uint32_t>(v))) {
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
    InParallelLight(nf, 4, [&](std::size_t first, std::size_t last) {
        StoreFrames(*mesh, first, last, record.get(), 8, [&](std::size_t f) {
            float* r = record.get() + 8 * f;
            r[4] = faces[f].nx;
            r[5] = faces[f].ny;
            r[6] = faces[f].nz;
            r[7] = 0.0f;
        });
    }, static_cast<std::size_t>(mesh->nFaces));
    VertexStageFrom(mesh, {record.get(), 8, record.get() + 4, 8});
}
