// CMeshAdjacent's normals: the same results as CMesh::ComputeNormals, but
// each point sums its faces' normals from its own face list instead of every
// face adding to its corners. Faces that follow each other share corners, so
// the additions of the corner loop wait on each other's stores; a point's own
// sum stays in a register. That pays while the face records a run of points
// reads lie close together: on a mesh that fits the caches, or whose points
// are numbered along its faces, or taken in the lists' point order
// (mesh/PointOrder.h) where the faces lie in order but the points do not.
// Where both are scattered (a file in random order), each point's face reads
// miss while the corner loop finds its points' cache lines just read for the face
// normal: such a mesh takes CMesh's corner loop, unless the lists can be
// read on several threads.

#include <cmath>

#include "geometry/Vector.h"
#include "mesh/RecordLanes.h"
#include "support/InParallel.h"
#include "mesh/MeshAdjacent.h"
#include "mesh/PointOrder.h"
#include "support/Prefetch.h"

namespace {

inline void FaceNormal(const POINT_PLY* pts, FACE_PLY& f)
{
    const POINT_PLY& a = pts[f.pVertex[0]];
    const POINT_PLY& b = pts[f.pVertex[1]];
    const POINT_PLY& c = pts[f.pVertex[2]];
    const Vector p0(a.x, a.y, a.z);
    Vector n = (Vector(b.x, b.y, b.z) - p0) ^ (Vector(c.x, c.y, c.z) - p0);
    n.normalize();
    f.nx = n.x;
    f.ny = n.y;
    f.nz = n.z;
}

// The normals of faces first to last, four faces at a time from first.
void FaceNormals(const POINT_PLY* pts, FACE_PLY* faces, uint32_t first, uint32_t nf)
{
    uint32_t i = first;
#if defined(TORVANE_FOUR_LANES)
    for (; i + 4 <= nf; i += 4) {
        FACE_PLY* const f = faces + i;
        __m128 nx, ny, nz;
        UnitNormals(pts, f, LoadCorners, nx, ny, nz);
        __m128 nw = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
        Store3(&f[0].nx, nx);
        Store3(&f[1].nx, ny);
        Store3(&f[2].nx, nz);
        Store3(&f[3].nx, nw);
    }
#endif
    for (; i < nf; ++i) FaceNormal(pts, faces[i]);
}

// Every point normal: its previous value plus the normal of each face in its
// list, in list order (faces ascending, once per naming slot: the order in
// which the corner loop adds them), then normalised. Points at positions
// first to last of the lists' point order, or of index order without one.
void PointNormals(POINT_PLY* pts, const FACE_PLY* faces, const AdjacencyLists& lists, uint32_t first, uint32_t np)
{
    const uint32_t* const order = lists.pointOrder;
    auto at = [order](uint32_t i) { return order ? order[i] : i; };
    // Out of index order the points' own cache lines and lists are
    // prefetched some points ahead, their faces' records a few. Not on a
    // mesh that sits in the caches: in a point order the hints made
    // ComputeNormals 1.3-1.5x slower at 100k faces, up to 1.3x faster at 1M
    // and 3M.
    const uint32_t kAhead = 16;
    const bool askAhead = order && AskAhead(lists.nFaces);
    auto ahead = [&](uint32_t i) {
        if (!askAhead) return;
        if (i + kAhead < np) {
            const uint32_t u = order[i + kAhead];
            Prefetch(&pts[u]);
            Prefetch(lists.vertexFaceOffset + u);
        }
        if (i + kAhead / 2 < np) Prefetch(lists.vertexFace + lists.vertexFaceOffset[order[i + kAhead / 2]]);
        if (i + kAhead / 4 < np)
            for (uint32_t f : lists.VertexFaces(order[i + kAhead / 4])) Prefetch(&faces[f].nx);
    };
    uint32_t v = first;
#if defined(TORVANE_FOUR_LANES)
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Lane 3 is masked off: it reads u, or whatever follows a face's nz.
    auto sum = [&](uint32_t p) {
        __m128 s = _mm_and_ps(_mm_loadu_ps(&pts[p].nx), xyz);
        for (uint32_t f : lists.VertexFaces(p)) s = _mm_add_ps(s, _mm_and_ps(LoadFaceNormal(faces[f]), xyz));
        return s;
    };
    for (; v + 4 <= np; v += 4) {
        for (uint32_t k = 0; k < 4; ++k) ahead(v + k);
        const uint32_t p0 = at(v), p1 = at(v + 1), p2 = at(v + 2), p3 = at(v + 3);
        __m128 x = sum(p0), y = sum(p1), z = sum(p2), w = sum(p3);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        NormalizeRows(x, y, z);
        w = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(x, y, z, w);
        Store3(&pts[p0].nx, x);
        Store3(&pts[p1].nx, y);
        Store3(&pts[p2].nx, z);
        Store3(&pts[p3].nx, w);
    }
#endif
    for (; v < np; ++v) {
        ahead(v);
        POINT_PLY& p = pts[at(v)];
        Vector n(p.nx, p.ny, p.nz);
        for (uint32_t f : lists.VertexFaces(at(v))) {
            n.x += faces[f].nx;
            n.y += faces[f].ny;
            n.z += faces[f].nz;
        }
        n.normalize();
        p.nx = n.x;
        p.ny = n.y;
        p.nz = n.z;
    }
}

// Faces up to this many are summed through the lists whatever their order:
// their records, with the points' and the lists, stay in the caches.
const uint32_t kCachedFaces = uint32_t(1) << 18;

// Whether the points' face lists are read faster than the corner loop runs.
bool ListsServe(const AdjacencyLists& lists)
{
    if (lists.nFaces <= kCachedFaces || lists.pointOrder) return true;
    const double close = FaceReadsClose(lists, nullptr);
    return close >= 15.0 / 16.0 || (close < 0.25 && LightParts(lists.nPoints, lists.nFaces) > 1);
}

} // namespace

void CMeshAdjacent::ComputeNormals()
{
    if (!pFaces || !pPoints) return;
    // Lists that no longer match the arrays' sizes were not built from them.
    if (!HasAdjacency() || adjacency.nFaces != static_cast<uint32_t>(nFaces) ||
        adjacency.nPoints != static_cast<uint32_t>(nPoints) || !ListsServe(adjacency)) {
        CMesh::ComputeNormals();
        return;
    }
    // Each face's normal and each point's sum read nothing another part
    // writes; parts start at multiples of four, so the lanes take the same groups.
    InParallelLight(adjacency.nFaces, 4, [&](std::size_t first, std::size_t last) {
        FaceNormals(pPoints, pFaces, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    }, adjacency.nFaces);
    InParallelLight(adjacency.nPoints, 4, [&](std::size_t first, std::size_t last) {
        PointNormals(pPoints, pFaces, adjacency, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    }, adjacency.nFaces);
}
