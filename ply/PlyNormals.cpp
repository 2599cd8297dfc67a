#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ply/readPLY.h"

namespace {

bool FaceIsValid(const FACE_PLY& f, int nPoints)
{
    if (f.nVertex < 3 || !f.pVertex) return false;
    for (int k = 0; k < f.nVertex; ++k)
        if (f.pVertex[k] >= static_cast<uint32_t>(nPoints)) return false;
    return true;
}

void Normalise(float* x, float* y, float* z)
{
    const float length = std::sqrt(*x * *x + *y * *y + *z * *z);
    if (length > 0.0f) {
        *x /= length;
        *y /= length;
        *z /= length;
    }
}

bool InRange(uint32_t index, int nPoints) { return index < static_cast<uint32_t>(nPoints); }

} // namespace

void PLY_ProcessNormals(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, const uint8_t* types)
{
    const bool derive = types[PLY_SLOT_NORMALS] == 0;
    if (derive)
        for (int i = 0; i < nPoints; ++i) points[i].nx = points[i].ny = points[i].nz = 0.0f;
    // One pass: each face's normal, then (when the file gave no normals) its
    // share of its corners' normals. Every point still sums its faces in face
    // order, as two separate passes would.
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY& f = faces[i];
        f.nx = f.ny = f.nz = 0.0f;
        // Only a face that will be kept gets a normal: the others must not
        // tilt the vertex normals of the faces that stay.
        if (!FaceIsValid(f, nPoints)) continue;
        const POINT_PLY& p0 = points[f.pVertex[0]];
        const POINT_PLY& p1 = points[f.pVertex[1]];
        const POINT_PLY& p2 = points[f.pVertex[2]];
        const float ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
        const float bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
        f.nx = by * az - bz * ay;
        f.ny = bz * ax - bx * az;
        f.nz = bx * ay - by * ax;
        Normalise(&f.nx, &f.ny, &f.nz);
        if (!derive) continue;
        for (int k = 0; k < f.nVertex; ++k) {
            POINT_PLY& p = points[f.pVertex[k]];
            p.nx += f.nx;
            p.ny += f.ny;
            p.nz += f.nz;
        }
    }
    if (derive)
        for (int i = 0; i < nPoints; ++i) Normalise(&points[i].nx, &points[i].ny, &points[i].nz);
}

int PLY_EdgeSort(const void* a, const void* b)
{
    uint32_t l[2], r[2];
    std::memcpy(l, a, sizeof l);
    std::memcpy(r, b, sizeof r);
    if (l[0] != r[0]) return l[0] > r[0] ? 1 : -1;
    if (l[1] != r[1]) return l[1] > r[1] ? 1 : -1;
    return 0;
}

int PLY_NormalCheck(int nPoints, const POINT_PLY* points)
{
    if (nPoints <= 0) return 0;
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    for (int i = 0; i < nPoints; ++i) {
        cx += points[i].x;
        cy += points[i].y;
        cz += points[i].z;
    }
    cx /= static_cast<float>(nPoints);
    cy /= static_cast<float>(nPoints);
    cz /= static_cast<float>(nPoints);
    int farthest = 0;
    float best = 0.0f;
    for (int i = 0; i < nPoints; ++i) {
        const float dx = points[i].x - cx, dy = points[i].y - cy, dz = points[i].z - cz;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d > best) {
            best = d;
            farthest = i;
        }
    }
    const POINT_PLY& k = points[farthest];
    const float dot = (k.x - cx) * k.nx + (k.y - cy) * k.ny + (k.z - cz) * k.nz;
    return dot > 0.0f ? 1 : 0;
}

uint8_t PLY_CoherenceCheck(int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces)
{
    std::printf("Coherence check:\n");
    uint8_t flags = 0;
    const size_t np = nPoints > 0 ? static_cast<size_t>(nPoints) : 0;

    // One pass for the index check, the use counts and the size of every
    // bucket of edge records (records are bucketed by their lower index).
    // Both counts of a point share one cache line.
    struct Counts {
        uint32_t uses;
        uint32_t edges;
    };
    std::vector<Counts> counts(np, Counts{0, 0});
    size_t corners = 0;
    for (int i = 0; i < nFaces; ++i) {
        const FACE_PLY& f = faces[i];
        const int n = f.nVertex;
        for (int k = 0; k < n; ++k) {
            const uint32_t a = f.pVertex[k], b = f.pVertex[k + 1 < n ? k + 1 : 0];
            if (!InRange(a, nPoints)) return 0x81;
            ++counts[a].uses;
            // b is checked as the next corner, or was as the first; until
            // then it is only compared, not used to address anything.
            if (a <= b) ++counts[a].edges;
            else if (InRange(b, nPoints)) ++counts[b].edges;
        }
        corners += static_cast<size_t>(n);
    }
    int unconnected = 0;
    for (size_t i = 0; i < np; ++i) unconnected += counts[i].uses == 0;
    std::printf("\tUnconnected points: %d (vertex belonging to no face)\n", unconnected);
    if (unconnected) flags |= 0x42;

    // A counting sort on the lower index, then each bucket ordered by the
    // higher: the order of a sort on both indices, equal edges side by side.
    // A record keeps the higher index and the direction: (high << 1) | reversed.
    std::vector<uint32_t> start(np + 1);
    start[0] = 0;
    for (size_t i = 0; i < np; ++i) {
        start[i + 1] = start[i] + counts[i].edges;
        counts[i].edges = start[i];  // from here on: where the next record of the bucket goes
    }
    std::unique_ptr<uint32_t[]> records(new uint32_t[corners ? corners : 1]);
    for (int i = 0; i < nFaces; ++i) {
        const FACE_PLY& f = faces[i];
        const int n = f.nVertex;
        for (int k = 0; k < n; ++k) {
            const uint32_t a = f.pVertex[k], b = f.pVertex[k + 1 < n ? k + 1 : 0];
            if (a <= b) records[counts[a].edges++] = b << 1;
            else records[counts[b].edges++] = (a << 1) | 1u;
        }
    }

    int unshared = 0, inverted = 0;
    for (size_t v = 0; v < np; ++v) {
        uint32_t* first = records.get() + start[v];
        const size_t n = start[v + 1] - start[v];
        if (n > 32) {
            std::sort(first, first + n);
        } else {
            for (size_t i = 1; i < n; ++i) {
                const uint32_t r = first[i];
                size_t j = i;
                for (; j > 0 && first[j - 1] > r; --j) first[j] = first[j - 1];
                first[j] = r;
            }
        }
        size_t i = 0;
        while (i + 1 < n) {
            if ((first[i] >> 1) == (first[i + 1] >> 1)) {
                if ((first[i] & 1u) == (first[i + 1] & 1u)) ++inverted;
                i += 2;
            } else {
                ++unshared;
                i += 1;
            }
        }
        if (i + 1 == n) ++unshared;
    }
    std::printf("\tUnshared edges    : %d (imply holes)\n", unshared);
    if (unshared) flags |= 0x44;
    std::printf("\tInverted facets   : %d (imply wrong facets orientations)\n", inverted);
    if (inverted) flags |= 0x48;

    const int good = PLY_NormalCheck(nPoints, points);
    const int bad = 1 - good;
    std::printf("\tNormal tests      : %s (Good=%d, Bad=%d)\n", bad == 0 ? "Success" : "Failed", good, bad);
    if (bad) flags |= 0x50;
    return flags;
}

void PLY_FullFaceNormalInvert(int nFaces, FACE_PLY* faces)
{
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY& f = faces[i];
        f.nx = -f.nx;
        f.ny = -f.ny;
        f.nz = -f.nz;
        if (f.pVertex) std::reverse(f.pVertex, f.pVertex + f.nVertex);
    }
}

void PLY_InvertFaceNormalsIfNeeded(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                                   const uint8_t* types)
{
    static_cast<void>(types);
    int agreeing = 0;
    if (nFaces > 0) {
        const FACE_PLY& f = faces[0];
        for (int k = 0; k < f.nVertex; ++k) {
            if (!InRange(f.pVertex[k], nPoints)) continue;
            const POINT_PLY& p = points[f.pVertex[k]];
            if (p.nx * f.nx + p.ny * f.ny + p.nz * f.nz > 0.0f) ++agreeing;
        }
    }
    // Without a face 0 there is nothing to disagree with.
    if (nFaces > 0 && agreeing == 0) {
        PLY_FullFaceNormalInvert(nFaces, faces);
        std::printf("Normal processing : [vertex normal in PLY] face normals inverted.\n");
    } else {
        std::printf("Normal processing : [vertex normal in PLY] face normals already correct.\n");
    }
}

void PLY_InvertNormals(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, const uint8_t* types)
{
    for (int i = 0; i < nPoints; ++i) {
        points[i].nx = -points[i].nx;
        points[i].ny = -points[i].ny;
        points[i].nz = -points[i].nz;
    }
    std::printf("Normal processing : vertex normals inverted.\n");
    if (types[PLY_SLOT_NORMALS] != 0) {
        PLY_InvertFaceNormalsIfNeeded(nPoints, points, nFaces, faces, types);
    } else {
        PLY_FullFaceNormalInvert(nFaces, faces);
        std::printf("Normal processing : face normals inverted.\n");
    }
}

int PLY_RemoveInvalidFaces(int nPoints, int* nFaces, FACE_PLY* faces, bool indicesChecked)
{
    int kept = 0;
    if (indicesChecked) {
        // Only the corner counts can be wrong: no need to visit the index blocks.
        while (kept < *nFaces && faces[kept].nVertex >= 3) ++kept;
        if (kept == *nFaces) return 0;
    }
    while (kept < *nFaces && FaceIsValid(faces[kept], nPoints)) ++kept;
    for (int i = kept; i < *nFaces; ++i) {
        if (FaceIsValid(faces[i], nPoints)) faces[kept++] = faces[i];
        else std::free(faces[i].pVertex);
    }
    const int removed = *nFaces - kept;
    *nFaces = kept;
    return removed;
}
