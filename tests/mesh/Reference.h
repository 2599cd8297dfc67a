/*
 * Gives the expected results that the mesh code is measured against. Build turns a mesh's faces
 * into neighbour lists; Median and Laplacian take those lists along with the mesh, move the points
 * and end by calling ComputeNormals. Both filters read old positions from the mesh while writing
 * new ones to a work copy, so no vertex sees a neighbour already moved. List order and the order
 * of float operations are part of the result, because rounding depends on them.
 */
#ifndef TORVANE_TESTS_MESH_REFERENCE_H
#define TORVANE_TESTS_MESH_REFERENCE_H

// Literal, slow transcriptions of the adjacency build and the two filters:
// linked lists, a face-against-every-face search, a stable sort of every
// face's candidates.
// The fast code must give the same lists and the same bits.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "geometry/Vector.h"
#include "mesh/MeshAdjacent.h"

namespace reference {

// The first is indexed by face, the other two by vertex. They hold indices, so they stay valid
// while the filters move points, as long as the faces keep their corners.
struct Lists {
    std::vector<std::list<uint32_t>> facePolygons;
    std::vector<std::list<uint32_t>> vertexPolygons;
    std::vector<std::list<uint32_t>> vertexVertices;
};

inline void ComputeNormals(CMesh& m)
{
    for (int i = 0; i < m.nFaces; ++i) {
        FACE_PLY& f = m.pFaces[i];
        auto pos = [&](int k) {
            const POINT_PLY& p = m.pPoints[f.pVertex[k]];
            return Vector(p.x, p.y, p.z);
        };
        // Only the first three corners set a face's normal, so each face needs at least three and
        // a quad's fourth has no say.
        Vector n = (pos(1) - pos(0)) ^ (pos(2) - pos(0));
        n.normalize();
        f.nx = n.x;
        f.ny = n.y;
        f.nz = n.z;
        for (int k = 0; k < f.nVertex; ++k) {
            POINT_PLY& p = m.pPoints[f.pVertex[k]];
            // Adds to whatever normal the point already has. Nothing is cleared first, so an old
            // unit normal weighs in the sum like one more face.
            p.nx += n.x;
            p.ny += n.y;
            p.nz += n.z;
        }
    }
    for (int i = 0; i < m.nPoints; ++i) {
        POINT_PLY& p = m.pPoints[i];
        Vector n(p.nx, p.ny, p.nz);
        n.normalize();
        p.nx = n.x;
        p.ny = n.y;
        p.nz = n.z;
    }
}

inline Lists Build(const CMesh& m)
{
    Lists l;
    l.facePolygons.resize(m.nFaces);
    l.vertexPolygons.resize(m.nPoints);
    l.vertexVertices.resize(m.nPoints);
    for (int i = 0; i < m.nFaces; ++i) {
        const FACE_PLY& fi = m.pFaces[i];
        for (int j = 0; j < fi.nVertex; ++j) {
            const uint32_t v = fi.pVertex[j];
            l.vertexPolygons[v].push_back(static_cast<uint32_t>(i));
            for (int k = 0; k < fi.nVertex; ++k) {
                const uint32_t w = fi.pVertex[k];
                if (w == v) continue;
                bool found = false;
                for (uint32_t x : l.vertexVertices[v]) found = found || x == w;
                // Corners across a diagonal count as neighbours too. For quads 0 1 2 3 and 1 4 5
                // 2, vertex 1 gets 0, 2, 3 from the first and 4, 5 from the second, where 2 is
                // already listed.
                if (!found) l.vertexVertices[v].push_back(w);
            }
        }
        for (int d = 0; d < m.nFaces; ++d) {
            if (d == i) continue;
            const FACE_PLY& fd = m.pFaces[d];
            int count = 0;
            for (int a = 0; a < fi.nVertex; ++a)
                for (int b = 0; b < fd.nVertex; ++b) count += fi.pVertex[a] == fd.pVertex[b];
            // Exactly two equal corner pairs make an edge neighbour: the quads above share 1 and
            // 2. Triangles with the same three corners give 3 and are not neighbours.
            if (count == 2) l.facePolygons[i].push_back(static_cast<uint32_t>(d));
        }
    }
    return l;
}

// One pass as described, with the tie rule made definite: the candidates are
// ordered by a stable sort (equal angles keep list order) and the record at
// position N / 2 is taken. Angles of dots rounded past +-1 are clamped; a NaN
// angle sorts after every number.
inline void Median(CMesh& m, const Lists& l, bool weighted)
{
    struct INFO_POLYGON {
        float fArea;
        Vector vCentroid;
    };
    using s_THETA = CMeshAdjacent::s_THETA;
    std::vector<INFO_POLYGON> info(m.nFaces);
    auto pos = [&](uint32_t v) { return Vector(m.pPoints[v].x, m.pPoints[v].y, m.pPoints[v].z); };
    for (int i = 0; i < m.nFaces; ++i) {
        const uint32_t* idx = m.pFaces[i].pVertex;
        const Vector p = pos(idx[0]), q = pos(idx[1]), r = pos(idx[2]);
        info[i].vCentroid = ((p + q) + r) / 3.0f;
        info[i].fArea = ((q - p) ^ (r - p)).length() / 2.0f;
    }
    POINT_PLY* work = static_cast<POINT_PLY*>(std::malloc((m.nPoints + 1) * sizeof(POINT_PLY)));
    std::memcpy(work, m.pPoints, m.nPoints * sizeof(POINT_PLY));
    auto angle = [](const Vector& n, const Vector& mm) {
        float d = n % mm;
        if (d > 1.0f) d = 1.0f;
        if (d < -1.0f) d = -1.0f;
        return std::acos(d);
    };
    for (int j = 0; j < m.nFaces; ++j) {
        std::list<uint32_t> visited{static_cast<uint32_t>(j)};
        if (l.facePolygons[j].empty()) continue;
        FACE_PLY& face = m.pFaces[j];
        const Vector n(face.nx, face.ny, face.nz);
        std::list<s_THETA> cand;
        for (uint32_t f : l.facePolygons[j]) {
            visited.push_back(f);
            s_THETA t;
            t.vNormal = Vector(m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz);
            t.fTheta = angle(n, t.vNormal);
            cand.push_back(t);
            // Weighted, an edge neighbour counts twice and a corner neighbour once: 3 edge and 9
            // corner neighbours make 15 candidates, and position 7 is taken. The face's own normal
            // is not among them.
            if (weighted) cand.push_back(t);
        }
        for (int k = 0; k < face.nVertex; ++k)
            for (uint32_t f : l.vertexPolygons[face.pVertex[k]]) {
                bool seen = false;
                for (uint32_t x : visited) seen = seen || x == f;
                if (seen) continue;
                visited.push_back(f);
                s_THETA t;
                t.vNormal = Vector(m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz);
                t.fTheta = angle(n, t.vNormal);
                cand.push_back(t);
            }
        std::vector<s_THETA> sorted(cand.begin(), cand.end());
        std::stable_sort(sorted.begin(), sorted.end(), [](const s_THETA& a, const s_THETA& b) {
            return CMeshAdjacent::compare(&a, &b) < 0;
        });
        const Vector chosen = sorted[sorted.size() / 2].vNormal;
        // Written straight into the mesh, so later faces in this pass already see the new normal;
        // changing the face order can change the result.
        face.nx = chosen.x;
        face.ny = chosen.y;
        face.nz = chosen.z;
    }
    for (int v = 0; v < m.nPoints; ++v) {
        const Vector p = pos(v);
        float w = 0.0f;
        Vector s;
        for (uint32_t f : l.vertexPolygons[v]) {
            w = w + info[f].fArea;
            const Vector d = info[f].vCentroid - p;
            const Vector mm(m.pFaces[f].nx, m.pFaces[f].ny, m.pFaces[f].nz);
            // Pulls the vertex toward the face's plane: only the part of d along the normal
            // counts, so a vertex already in the plane gets no pull.
            s = s + (mm * (d % mm)) * info[f].fArea;
        }
        if (w != 0.0f) {
            const Vector out = s * (1 / w) + p;
            work[v].x = out.x;
            work[v].y = out.y;
            work[v].z = out.z;
        }
    }
    std::memcpy(m.pPoints, work, m.nPoints * sizeof(POINT_PLY));
    std::free(work);
    ComputeNormals(m);
}

// Moves each vertex by lambda times the mean offset to its neighbours. With lambda 0.5, a vertex
// at x = 0 with neighbours at 1 and 3 has a mean offset of 2 and moves to x = 1.
inline void Laplacian(CMesh& m, const Lists& l, float lambda)
{
    std::vector<POINT_PLY> work(m.pPoints, m.pPoints + m.nPoints);
    for (int v = 0; v < m.nPoints; ++v) {
        const Vector p(m.pPoints[v].x, m.pPoints[v].y, m.pPoints[v].z);
        Vector s;
        for (uint32_t w : l.vertexVertices[v]) s = s + (Vector(m.pPoints[w].x, m.pPoints[w].y, m.pPoints[w].z) - p);
        if (!l.vertexVertices[v].empty()) {
            s = s / static_cast<float>(l.vertexVertices[v].size());
            const Vector out = s * lambda + p;
            work[v].x = out.x;
            work[v].y = out.y;
            work[v].z = out.z;
        }
    }
    std::memcpy(m.pPoints, work.data(), m.nPoints * sizeof(POINT_PLY));
    ComputeNormals(m);
}

} // namespace reference

#endif
