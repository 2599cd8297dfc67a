// Mesh median filter of face normals: every face takes the normal of the
// neighbour whose angle to its own is the median of the neighbours' angles,
// then every vertex moves towards the planes of its faces, weighted by area.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mesh/CheckedAlloc.h"
#include "mesh/FourLanes.h"
#include "mesh/MedianSelect.h"
#include "mesh/MeshAdjacent.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
const std::size_t kFaceData = CMeshAdjacent::kMedianFaceFloats;

// A face's candidates and their keys, the keys padded to whole groups of four.
struct Candidates {
    float* key = nullptr;
    uint32_t* face = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t need)
    {
        need += 8;
        if (need <= capacity) return;
        std::size_t grown = capacity * 2 + 64;
        if (grown < need) grown = need;
        key = static_cast<float*>(MeshRealloc(key, grown, sizeof(float), kContext));
        face = static_cast<uint32_t*>(MeshRealloc(face, grown, sizeof(uint32_t), kContext));
        capacity = grown;
    }
    // The keys of every candidate's face normal against normal n.
    void ComputeKeys(const FACE_PLY* faces, const Vector& n)
    {
        std::size_t q = 0;
#if defined(TORVANE_FOUR_LANES)
        const std::size_t padded = (size + 3) & ~std::size_t(3);
        for (std::size_t p = size; p < padded; ++p) face[p] = face[0];
        const __m128 nx = _mm_set1_ps(n.x), ny = _mm_set1_ps(n.y), nz = _mm_set1_ps(n.z);
        const __m128 plusOne = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        const __m128 nanKey = _mm_set1_ps(kNaNKey);
        for (; q < padded; q += 4) {
            __m128 mx = LoadFaceNormal(faces[face[q]]);
            __m128 my = LoadFaceNormal(faces[face[q + 1]]);
            __m128 mz = LoadFaceNormal(faces[face[q + 2]]);
            __m128 mw = LoadFaceNormal(faces[face[q + 3]]);
            _MM_TRANSPOSE4_PS(mx, my, mz, mw);
            // n % m in the same float steps as Vector's.
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, mx), _mm_mul_ps(ny, my)), _mm_mul_ps(nz, mz));
            // max and min give their second operand when one is NaN: the
            // first max keeps a NaN, the second replaces it; no number is
            // below -1 by then. MedianKey in four lanes.
            const __m128 low = _mm_max_ps(_mm_max_ps(minusOne, dot), nanKey);
            _mm_storeu_ps(key + q, _mm_min_ps(low, plusOne));
        }
#endif
        for (; q < size; ++q) {
            const FACE_PLY& g = faces[face[q]];
            key[q] = MedianKey(n % Vector(g.nx, g.ny, g.nz));
        }
    }
    void Free()
    {
        std::free(key);
        std::free(face);
    }
};

// The normal stage: every face with edge neighbours takes the normal of the
// median candidate, stored at once so that later faces see it. The
// candidates come from the kept lists, or are gathered face by face when
// there are none.
void FilterNormals(const AdjacencyLists& adjacency, const CandidateLists* lists, FACE_PLY* faces, bool weighted)
{
    const uint32_t nf = adjacency.nFaces;
    Candidates cand;
    cand.Reserve(64);
    MedianScratch scratch;
    std::unique_ptr<CandidateWalk> walk;
    if (!lists) walk.reset(new CandidateWalk(adjacency));
    for (uint32_t j = 0; j < nf; ++j) {
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.empty()) continue;
        FACE_PLY& own = faces[j];
        if (lists) {
            cand.Reserve(lists->Count(j));
            cand.size = lists->Unpack(j, cand.face);
        } else {
            cand.Reserve(walk->Room(own, j));
            cand.size = walk->Gather(faces, j, cand.face);
        }
        cand.ComputeKeys(faces, Vector(own.nx, own.ny, own.nz));
        // The edge neighbours lead the list; the weighted filter counts them twice.
        const std::size_t at = MedianSelect(cand.key, cand.size, weighted ? edges.size() : 0, &scratch);
        const FACE_PLY& chosen = faces[cand.face[at]];
        const float x = chosen.nx, y = chosen.ny, z = chosen.nz;
        own.nx = x;
        own.ny = y;
        own.nz = z;
    }
    cand.Free();
}

// Every face's centroid and area from the positions as they are, in the same
// float steps as Vector's, and its filtered normal beside them: x, y, z, area,
// nx, ny, nz, 0.
void CentroidsAndAreas(const FACE_PLY* faces, uint32_t nf, const POINT_PLY* pts, float* out)
{
    uint32_t j = 0;
#if defined(TORVANE_FOUR_LANES)
    // Four faces at a time, lane by lane: the root and the divisions by three
    // take four lanes as cheaply as one.
    const __m128 three = _mm_set1_ps(3.0f), half = _mm_set1_ps(0.5f);
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (; j + 4 <= nf; j += 4) {
        __m128 px, py, pz, qx, qy, qz, rx, ry, rz;
        LoadCorners(pts, faces + j, 0, px, py, pz);
        LoadCorners(pts, faces + j, 1, qx, qy, qz);
        LoadCorners(pts, faces + j, 2, rx, ry, rz);
        __m128 cx = _mm_div_ps(_mm_add_ps(_mm_add_ps(px, qx), rx), three);
        __m128 cy = _mm_div_ps(_mm_add_ps(_mm_add_ps(py, qy), ry), three);
        __m128 cz = _mm_div_ps(_mm_add_ps(_mm_add_ps(pz, qz), rz), three);
        const __m128 ax = _mm_sub_ps(qx, px), ay = _mm_sub_ps(qy, py), az = _mm_sub_ps(qz, pz);
        const __m128 bx = _mm_sub_ps(rx, px), by = _mm_sub_ps(ry, py), bz = _mm_sub_ps(rz, pz);
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        const __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        const __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
        // Halving is exact either way, so the product equals the quotient.
        __m128 area = _mm_mul_ps(len, half);
        _MM_TRANSPOSE4_PS(cx, cy, cz, area);
        float* const o = out + kFaceData * std::size_t(j);
        _mm_storeu_ps(o, cx);
        _mm_storeu_ps(o + kFaceData, cy);
        _mm_storeu_ps(o + 2 * kFaceData, cz);
        _mm_storeu_ps(o + 3 * kFaceData, area);
        for (int k = 0; k < 4; ++k) _mm_storeu_ps(o + kFaceData * k + 4, _mm_and_ps(LoadFaceNormal(faces[j + k]), xyz));
    }
#endif
    for (; j < nf; ++j) {
        const uint32_t* idx = faces[j].pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
        const Vector centroid = ((p + q) + r) / 3.0f;
        float* o = out + kFaceData * std::size_t(j);
        o[0] = centroid.x;
        o[1] = centroid.y;
        o[2] = centroid.z;
        o[3] = ((q - p) ^ (r - p)).length() / 2.0f;
        o[4] = faces[j].nx;
        o[5] = faces[j].ny;
        o[6] = faces[j].nz;
        o[7] = 0.0f;
    }
}

// Every point moves by the area-weighted mean of its moves towards the planes
// of its faces (through their centroids, along their filtered normals), if
// its faces have any area. Each point sums over its own face list (faces
// ascending, once per naming slot) in a register, and only its own position
// enters, so moving it at once leaves the others' sums as they were.
void MovePoints(POINT_PLY* pts, const AdjacencyLists& lists, const float* faceData)
{
    const uint32_t np = lists.nPoints;
#if defined(TORVANE_FOUR_LANES)
    // The same float steps lane by lane; lane 3 carries the area.
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    for (uint32_t v = 0; v < np; ++v) {
        POINT_PLY& pt = pts[v];
        const __m128 p = _mm_and_ps(_mm_loadu_ps(&pt.x), xyz);
        __m128 sum = _mm_setzero_ps();
        for (uint32_t f : lists.VertexFaces(v)) {
            const float* const record = faceData + kFaceData * std::size_t(f);
            const __m128 c = _mm_loadu_ps(record);
            const __m128 area = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 m = _mm_loadu_ps(record + 4);
            const __m128 dm = _mm_mul_ps(_mm_sub_ps(c, p), m);
            const __m128 dot = _mm_add_ss(_mm_add_ss(dm, _mm_shuffle_ps(dm, dm, 1)), _mm_shuffle_ps(dm, dm, 2));
            const __m128 move = _mm_mul_ps(_mm_mul_ps(m, _mm_shuffle_ps(dot, dot, 0)), area);
            sum = _mm_add_ps(sum, _mm_or_ps(_mm_and_ps(move, xyz), _mm_andnot_ps(xyz, area)));
        }
        alignas(16) float s[4];
        _mm_store_ps(s, sum);
        if (s[3] != 0.0f) {
            const float inv = 1.0f / s[3];
            pt.x = inv * s[0] + pt.x;
            pt.y = inv * s[1] + pt.y;
            pt.z = inv * s[2] + pt.z;
        }
    }
#else
    for (uint32_t v = 0; v < np; ++v) {
        POINT_PLY& pt = pts[v];
        const Vector p(pt.x, pt.y, pt.z);
        Vector sum(0.0f, 0.0f, 0.0f);
        float w = 0.0f;
        for (uint32_t f : lists.VertexFaces(v)) {
            const float* c = faceData + kFaceData * std::size_t(f);
            const Vector m(c[4], c[5], c[6]);
            const Vector d = Vector(c[0], c[1], c[2]) - p;
            const Vector move = (m * (d % m)) * c[3];
            sum.x = sum.x + move.x;
            sum.y = sum.y + move.y;
            sum.z = sum.z + move.z;
            w = w + c[3];
        }
        if (w != 0.0f) {
            const float inv = 1.0f / w;
            pt.x = inv * sum.x + pt.x;
            pt.y = inv * sum.y + pt.y;
            pt.z = inv * sum.z + pt.z;
        }
    }
#endif
}

} // namespace

void CMeshAdjacent::MedianFilterNormals(bool weighted)
{
    if (!HasAdjacency()) return;
    FilterNormals(adjacency, MedianCandidateLists(), pFaces, weighted);
}

void CMeshAdjacent::MedianFilter(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    // The filtered normals live in the face records until ComputeNormals
    // replaces them from the moved points.
    FilterNormals(adjacency, MedianCandidateLists(), pFaces, weighted);
    float* faceData = MedianScratch();
    CentroidsAndAreas(pFaces, nf, pPoints, faceData);
    MovePoints(pPoints, adjacency, faceData);
    ComputeNormals();
}

int CMeshAdjacent::compare(const void* a, const void* b)
{
    const float x = static_cast<const s_THETA*>(a)->fTheta;
    const float y = static_cast<const s_THETA*>(b)->fTheta;
    const bool xn = std::isnan(x), yn = std::isnan(y);
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}
