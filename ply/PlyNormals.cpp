/*
 * Computes face and point normals, judges whether they point outward, turns them round and drops
 * unusable faces. All of it works in place on the caller's arrays and on the index pool that the
 * faces point into. Where face normals are turned, the corner order is reversed with them, so that
 * the two stay in step. The arithmetic is shared with, or repeated in, the single pass of
 * PlyFacePass.h, which promises equal results, so a change to the steps here has to be matched
 * there.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ply/PlyFacePass.h"
#include "ply/PlyInternal.h"
#include "ply/readPLY.h"

namespace {

// Needs nPoints >= 0: the cast would turn a negative count into a huge limit.
bool FaceIsValid(const FACE_PLY& f, int nPoints)
{
    if (f.nVertex < 3 || !f.pVertex) return false;
    for (int k = 0; k < f.nVertex; ++k)
        if (f.pVertex[k] >= static_cast<uint32_t>(nPoints)) return false;
    return true;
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
        // The normal comes out with length one, or zero for a degenerate face, so a large face
        // weighs no more than a small one in the sums below.
        PLY_FaceNormal(points, f);
        if (!derive) continue;
        for (int k = 0; k < f.nVertex; ++k) {
            POINT_PLY& p = points[f.pVertex[k]];
            p.nx += f.nx;
            p.ny += f.ny;
            p.nz += f.nz;
        }
    }
    // A point that no valid face uses still has a zero sum here and keeps it.
    if (derive)
        for (int i = 0; i < nPoints; ++i) PLY_Normalise(&points[i].nx, &points[i].ny, &points[i].nz);
}

// Orders index pairs by first, then second index, in the form qsort expects. The values are
// compared, not subtracted, because an unsigned difference wraps: 0 - 4000000000 gives 294967296,
// which would sort 0 last.
int PLY_EdgeSort(const void* a, const void* b)
{
    uint32_t l[2], r[2];
    std::memcpy(l, a, sizeof l);
    std::memcpy(r, b, sizeof r);
    if (l[0] != r[0]) return l[0] > r[0] ? 1 : -1;
    if (l[1] != r[1]) return l[1] > r[1] ? 1 : -1;
    return 0;
}

// Returns 1 when the normal at the point farthest from the centroid leads away from it, else 0.
// With points at x = 0, 0 and 3 the centroid is 1 and the squared distances are 1, 1 and 4, so the
// third point decides: nx = 1 gives (3 - 1) * 1 = 2 and the result 1, nx = -1 gives -2 and 0.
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
        // Strictly greater, so the first of several equally far points is taken.
        if (d > best) {
            best = d;
            farthest = i;
        }
    }
    // best is 0 when the points coincide or their squares underflowed, and infinite when one
    // overflowed; the search is then repeated in double.
    if (!PLY_InFloatRange(best)) farthest = PLY_FarthestWide(points, nPoints, cx, cy, cz);
    return PLY_NormalTestAt(points[farthest], cx, cy, cz);
}

uint8_t PLY_CoherenceCheck(int nPoints, const POINT_PLY* points, int nFaces, const FACE_PLY* faces)
{
    std::printf("Coherence check:\n");
    PLY_FACE_PASS pass;
    pass.nPoints = nPoints;
    if (!pass.counts.Take(nPoints > 0 ? static_cast<size_t>(nPoints) : 0, true))
        PLY_FatalError("(PLY_CoherenceCheck)", "cannot allocate memory");
    for (int i = 0; i < nFaces; ++i) {
        PLY_CountFace(pass, faces[i]);
        // Stops at the first bad index, before the report would use the incomplete counts.
        if (pass.outOfRange) return 0x81;
    }
    return PLY_CoherenceReport(&pass, nFaces, faces, PLY_NormalCheck(nPoints, points));
}

void PLY_FullFaceNormalInvert(int nFaces, FACE_PLY* faces)
{
    for (int i = 0; i < nFaces; ++i) {
        FACE_PLY& f = faces[i];
        f.nx = -f.nx;
        f.ny = -f.ny;
        f.nz = -f.nz;
        // Reversing the corners makes the face formula yield the opposite sign: for a, b, c it is
        // (c - b) x (a - b), for c, b, a it is (a - b) x (c - b).
        if (f.pVertex) std::reverse(f.pVertex, f.pVertex + f.nVertex);
    }
}

// Face 0 alone decides for the whole mesh, and one corner whose normal has a positive product with
// the face's is enough to keep all faces: products 0.9, -0.2 and -0.1 count one agreeing corner. A
// product of zero does not count.
void PLY_InvertFaceNormalsIfNeededFor(const char* kind, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces)
{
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
        std::printf("Normal processing : [vertex normal in %s] face normals inverted.\n", kind);
    } else {
        std::printf("Normal processing : [vertex normal in %s] face normals already correct.\n", kind);
    }
}

void PLY_InvertFaceNormalsIfNeeded(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                                   const uint8_t* types)
{
    static_cast<void>(types);
    PLY_InvertFaceNormalsIfNeededFor("PLY", nPoints, points, nFaces, faces);
}

void PLY_InvertNormalsFor(const char* kind, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                          const uint8_t* types)
{
    for (int i = 0; i < nPoints; ++i) {
        points[i].nx = -points[i].nx;
        points[i].ny = -points[i].ny;
        points[i].nz = -points[i].nz;
    }
    std::printf("Normal processing : vertex normals inverted.\n");
    // The point normals are already turned at this point, so the comparison with face 0 sees their
    // new direction. Derived normals were summed from the faces, so there both simply turn
    // together.
    if (types[PLY_SLOT_NORMALS] != 0) {
        PLY_InvertFaceNormalsIfNeededFor(kind, nPoints, points, nFaces, faces);
    } else {
        PLY_FullFaceNormalInvert(nFaces, faces);
        std::printf("Normal processing : face normals inverted.\n");
    }
}

void PLY_InvertNormals(int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces, const uint8_t* types)
{
    PLY_InvertNormalsFor("PLY", nPoints, points, nFaces, faces, types);
}

int PLY_RemoveInvalidFaces(int nPoints, int* nFaces, FACE_PLY* faces, bool indicesChecked)
{
    int kept = 0;
    if (indicesChecked) {
        // Only the corner counts can be wrong: no need to visit the index lists.
        while (kept < *nFaces && faces[kept].nVertex >= 3) ++kept;
        if (kept == *nFaces) return 0;
    }
    while (kept < *nFaces && FaceIsValid(faces[kept], nPoints)) ++kept;
    if (kept == *nFaces) return 0;
    // Lists only move towards the front, in order: each move reads ahead of
    // where it writes.
    uint32_t* next = kept ? faces[kept - 1].pVertex + faces[kept - 1].nVertex : faces[0].pVertex;
    for (int i = kept; i < *nFaces; ++i) {
        if (!FaceIsValid(faces[i], nPoints)) continue;
        const FACE_PLY f = faces[i];
        // The ranges can overlap, hence memmove. With lists of 3, 2 and 4 corners at 0, 3 and 5,
        // the second face goes and the third list moves from 5..8 to 3..6.
        std::memmove(next, f.pVertex, f.nVertex * sizeof(uint32_t));
        faces[kept] = f;
        faces[kept++].pVertex = next;
        next += f.nVertex;
    }
    const int removed = *nFaces - kept;
    *nFaces = kept;
    return removed;
}
