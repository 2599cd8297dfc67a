// Mesh median filter of face normals: every face takes the normal of the
// neighbour whose angle to its own is the median of the neighbours' angles,
// then every vertex moves towards the planes of its faces, weighted by area.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mesh/CheckedAlloc.h"
#include "mesh/MeshAdjacent.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";

struct INFO_POLYGON {
    float fArea;
    Vector vCentroid;
};

// The rank of a candidate in an order by ascending angle, with NaN last.
// The angle is acosf of the dot product clamped to [-1, 1], and acosf is
// non-increasing, so ascending angle is descending clamped dot product: any
// order by this key is a valid order by angle (equal dots give equal angles;
// the tie between -0 and +0, and ties broken by face index below, are free).
// This spares one arccosine per candidate.
uint32_t AngleRank(float dot)
{
    if (std::isnan(dot)) return UINT32_MAX;
    if (dot > 1.0f) dot = 1.0f;
    if (dot < -1.0f) dot = -1.0f;
    uint32_t bits;
    std::memcpy(&bits, &dot, sizeof bits);
    // Bits of an ordered float key, then reversed: the largest dot ranks first.
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return ~ascending;
}

struct Candidates {
    uint64_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t need)
    {
        if (need <= capacity) return;
        std::size_t grown = capacity * 2 + 64;
        if (grown < need) grown = need;
        data = static_cast<uint64_t*>(MeshRealloc(data, grown, sizeof(uint64_t), kContext));
        capacity = grown;
    }
    void Push(uint32_t rank, uint32_t face) { data[size++] = (uint64_t(rank) << 32) | face; }
};

} // namespace

void CMeshAdjacent::MedianFilterNormals(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    FACE_PLY* const faces = pFaces;

    // visited[f] == j + 1: face f is already a candidate of face j (or is j).
    uint32_t* visited = static_cast<uint32_t*>(MeshCalloc(nf, sizeof(uint32_t), kContext));
    Candidates cand;
    cand.Reserve(64);

    for (uint32_t j = 0; j < nf; ++j) {
        const IndexSpan edges = adjacency.FaceFaces(j);
        if (edges.empty()) continue;
        FACE_PLY& face = faces[j];
        const Vector n(face.nx, face.ny, face.nz);
        const uint32_t stamp = j + 1;
        visited[j] = stamp;
        cand.size = 0;

        cand.Reserve(std::size_t(edges.size()) * 2);
        for (uint32_t f : edges) {
            visited[f] = stamp;
            const FACE_PLY& g = faces[f];
            const uint32_t rank = AngleRank(n % Vector(g.nx, g.ny, g.nz));
            cand.Push(rank, f);
            if (weighted) cand.Push(rank, f);
        }
        for (int k = 0; k < face.nVertex; ++k) {
            const IndexSpan around = adjacency.VertexFaces(face.pVertex[k]);
            cand.Reserve(cand.size + around.size());
            for (uint32_t f : around) {
                if (visited[f] == stamp) continue;
                visited[f] = stamp;
                const FACE_PLY& g = faces[f];
                cand.Push(AngleRank(n % Vector(g.nx, g.ny, g.nz)), f);
            }
        }

        uint64_t* mid = cand.data + cand.size / 2;
        std::nth_element(cand.data, mid, cand.data + cand.size);
        // Stored at once: later faces see the filtered normal of this one.
        const FACE_PLY& chosen = faces[static_cast<uint32_t>(*mid)];
        const float mx = chosen.nx, my = chosen.ny, mz = chosen.nz;
        face.nx = mx;
        face.ny = my;
        face.nz = mz;
    }
    std::free(cand.data);
    std::free(visited);
}

void CMeshAdjacent::MedianFilter(bool weighted)
{
    if (!HasAdjacency()) return;
    const uint32_t nf = adjacency.nFaces;
    const uint32_t np = adjacency.nPoints;
    FACE_PLY* const faces = pFaces;
    POINT_PLY* const pts = pPoints;

    // Areas and centroids from the start-of-pass positions.
    INFO_POLYGON* info = static_cast<INFO_POLYGON*>(MeshMalloc(nf, sizeof(INFO_POLYGON), kContext));
    for (uint32_t i = 0; i < nf; ++i) {
        const uint32_t* idx = faces[i].pVertex;
        const POINT_PLY& a = pts[idx[0]];
        const POINT_PLY& b = pts[idx[1]];
        const POINT_PLY& c = pts[idx[2]];
        const Vector p(a.x, a.y, a.z), q(b.x, b.y, b.z), r(c.x, c.y, c.z);
        info[i].vCentroid = ((p + q) + r) / 3.0f;
        info[i].fArea = ((q - p) ^ (r - p)).length() / 2.0f;
    }

    MedianFilterNormals(weighted);

    // Each vertex reads only its own position and the face records made
    // above, so updating in place equals computing from a copy.
    for (uint32_t v = 0; v < np; ++v) {
        POINT_PLY& pt = pts[v];
        const Vector p(pt.x, pt.y, pt.z);
        float w = 0.0f;
        Vector s;
        for (uint32_t f : adjacency.VertexFaces(v)) {
            const INFO_POLYGON& fi = info[f];
            const FACE_PLY& g = faces[f];
            const Vector m(g.nx, g.ny, g.nz);
            w = w + fi.fArea;
            const Vector d = fi.vCentroid - p;
            s = s + (m * (d % m)) * fi.fArea;
        }
        if (w != 0.0f) {
            const float inv = 1.0f / w;
            pt.x = inv * s.x + p.x;
            pt.y = inv * s.y + p.y;
            pt.z = inv * s.z + p.z;
        }
    }
    std::free(info);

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
