#include "ply/PlyFacePass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

void PLY_FacePassBegin(PLY_FACE_PASS* pass, int nPoints, POINT_PLY* points, const uint8_t* types)
{
    pass->nPoints = nPoints;
    pass->points = points;
    pass->derive = types[PLY_SLOT_NORMALS] == 0;
    if (!pass->counts.Take(nPoints > 0 ? static_cast<size_t>(nPoints) : 0, true))
        PLY_FatalError("(PLY_CoherenceCheck)", "cannot allocate memory");
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = points[i];
        if (pass->derive) p.nx = p.ny = p.nz = 0.0f;
        cx += p.x;
        cy += p.y;
        cz += p.z;
    }
    pass->cx = cx;
    pass->cy = cy;
    pass->cz = cz;
}

namespace {

// Faces ahead of the one being worked on whose corners are fetched early:
// in a file whose points are not in face order each corner is a cache miss,
// and the misses of several faces then overlap.
constexpr int kAhead = 16;

// Asks for the first corners' point records and counts of a face; nothing
// is read from them, and an index out of range asks for point 0. Inlined
// where it is used: as a function of its own the compiler finds it free of
// effects and drops its calls.
PLY_FACE_PASS_INLINE void Prefetch(const PLY_FACE_PASS& pass, const FACE_PLY& f, bool points)
{
#if defined(__GNUC__)
    const int n = f.nVertex < 3 ? f.nVertex : 3;
    const uint32_t np = static_cast<uint32_t>(pass.nPoints);
    for (int k = 0; k < n; ++k) {
        const uint32_t v = f.pVertex[k] < np ? f.pVertex[k] : 0;
        __builtin_prefetch(pass.counts.data() + v, 1);
        if (points) __builtin_prefetch(pass.points + v, 1);
    }
#else
    (void)pass;
    (void)f;
    (void)points;
#endif
}

} // namespace

void PLY_FacePassAddAll(PLY_FACE_PASS* pass, int nFaces, FACE_PLY* faces)
{
    for (int i = 0; i < nFaces; ++i) {
        if (i + kAhead < nFaces) Prefetch(*pass, faces[i + kAhead], true);
        PLY_FacePassAdd(*pass, faces[i]);
    }
}

void PLY_FacePassFinish(PLY_FACE_PASS* pass)
{
    const int nPoints = pass->nPoints;
    POINT_PLY* points = pass->points;
    pass->normalTest = 0;
    if (nPoints <= 0) return;
    // The normal test of PLY_NormalCheck, its farthest-point search sharing
    // the walk that gives the points their final normals.
    const float cx = pass->cx / static_cast<float>(nPoints);
    const float cy = pass->cy / static_cast<float>(nPoints);
    const float cz = pass->cz / static_cast<float>(nPoints);
    int farthest = 0;
    float best = 0.0f;
    const bool derive = pass->derive;
    for (int i = 0; i < nPoints; ++i) {
        POINT_PLY& p = points[i];
        if (derive) PLY_Normalise(&p.nx, &p.ny, &p.nz);
        const float dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d > best) {
            best = d;
            farthest = i;
        }
    }
    if (!PLY_InFloatRange(best)) farthest = PLY_FarthestWide(points, nPoints, cx, cy, cz);
    pass->normalTest = PLY_NormalTestAt(points[farthest], cx, cy, cz);
}

int PLY_NormalTestAtWide(const POINT_PLY& k, float cx, float cy, float cz)
{
    const double dot = (double(k.x) - cx) * k.nx + (double(k.y) - cy) * k.ny + (double(k.z) - cz) * k.nz;
    return dot > 0.0 ? 1 : 0;
}

int PLY_FarthestWide(const POINT_PLY* points, int nPoints, float cx, float cy, float cz)
{
    int farthest = 0;
    double best = 0.0;
    for (int i = 0; i < nPoints; ++i) {
        const double dx = double(points[i].x) - cx, dy = double(points[i].y) - cy, dz = double(points[i].z) - cz;
        const double d = dx * dx + dy * dy + dz * dz;
        if (d > best) {
            best = d;
            farthest = i;
        }
    }
    return farthest;
}

void PLY_FaceNormalWide(const POINT_PLY& p0, const POINT_PLY& p1, const POINT_PLY& p2, FACE_PLY& f)
{
    const double ax = double(p0.x) - p1.x, ay = double(p0.y) - p1.y, az = double(p0.z) - p1.z;
    const double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y, bz = double(p2.z) - p1.z;
    double x = by * az - bz * ay, y = bz * ax - bx * az, z = bx * ay - by * ax;
    // Products of coordinates beyond 1e154 or below 1e-154 leave even the
    // double range: scaled by the largest component first.
    const double m = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
    if (m > 0.0 && std::isfinite(m)) {
        x /= m;
        y /= m;
        z /= m;
        const double length = std::sqrt(x * x + y * y + z * z);
        f.nx = static_cast<float>(x / length);
        f.ny = static_cast<float>(y / length);
        f.nz = static_cast<float>(z / length);
    } else {
        f.nx = static_cast<float>(x);
        f.ny = static_cast<float>(y);
        f.nz = static_cast<float>(z);
    }
}

namespace {

void InsertionSort(uint32_t* first, size_t n)
{
    for (size_t i = 1; i < n; ++i) {
        const uint32_t r = first[i];
        size_t j = i;
        for (; j > 0 && first[j - 1] > r; --j) first[j] = first[j - 1];
        first[j] = r;
    }
}

// The pairing scan over one sorted bucket: equal neighbours pair (and count
// as inverted when their directions agree), any other record is unshared.
inline void Pair(const uint32_t* r, size_t n, int* unshared, int* inverted)
{
    size_t i = 0;
    int u = 0, inv = 0;
    while (i + 1 < n) {
        const uint32_t x = r[i] ^ r[i + 1];
        const size_t shared = (x >> 1) == 0;
        inv += static_cast<int>(shared & (x == 0));
        u += static_cast<int>(shared ^ 1u);
        i += 1 + shared;
    }
    if (i + 1 == n) ++u;
    *unshared += u;
    *inverted += inv;
}

// The record of the edge from a to b, at its bucket's cursor.
inline void PlaceRecord(PLY_POINT_COUNTS* counts, uint32_t* rec, uint32_t a, uint32_t b)
{
    const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    rec[counts[lo].edges++] = (hi << 1) | static_cast<uint32_t>(a > b);
}

} // namespace

uint8_t PLY_CoherenceReport(PLY_FACE_PASS* pass, int nFaces, const FACE_PLY* faces, int normalTest)
{
    uint8_t flags = 0;
    PLY_POINT_COUNTS* counts = pass->counts.data();
    const size_t np = pass->counts.size();

    // A counting sort on the lower index, then each bucket ordered by the
    // higher: the order of a sort on both indices, equal edges side by side.
    // A record keeps the higher index and the direction: (high << 1) | reversed
    // (indices are below INT_MAX, so the shift keeps every bit).
    int unconnected = 0;
    uint32_t next = 0;
    for (size_t i = 0; i < np; ++i) {
        unconnected += counts[i].uses == 0;
        const uint32_t size = counts[i].edges;
        counts[i].edges = next;  // from here on: where the next record of the bucket goes
        next += size;
    }
    std::printf("\tUnconnected points: %d (vertex belonging to no face)\n", unconnected);
    if (unconnected) flags |= 0x42;

    const size_t corners = pass->corners;
    PlyBlock<uint32_t> records;
    if (!records.Take(corners ? corners : 1, false)) PLY_FatalError("(PLY_CoherenceCheck)", "cannot allocate memory");
    uint32_t* rec = records.data();
    for (int i = 0; i < nFaces; ++i) {
        if (i + kAhead < nFaces) Prefetch(*pass, faces[i + kAhead], false);
        const FACE_PLY& f = faces[i];
        const int n = f.nVertex;
        const uint32_t* v = f.pVertex;
        if (n == 3) {
            // The common face, without the loop's wrap-around test.
            const uint32_t v0 = v[0], v1 = v[1], v2 = v[2];
            PlaceRecord(counts, rec, v0, v1);
            PlaceRecord(counts, rec, v1, v2);
            PlaceRecord(counts, rec, v2, v0);
            continue;
        }
        for (int k = 0; k < n; ++k) PlaceRecord(counts, rec, v[k], v[k + 1 < n ? k + 1 : 0]);
    }

    // Each bucket now ends where its cursor stopped.
    int unshared = 0, inverted = 0;
    uint32_t begin = 0;
    for (size_t v = 0; v < np; ++v) {
        const uint32_t end = counts[v].edges;
        uint32_t* first = rec + begin;
        const size_t n = end - begin;
        begin = end;
        if (n > 32) std::sort(first, first + n);
        else InsertionSort(first, n);
        Pair(first, n, &unshared, &inverted);
    }
    std::printf("\tUnshared edges    : %d (imply holes)\n", unshared);
    if (unshared) flags |= 0x44;
    std::printf("\tInverted facets   : %d (imply wrong facets orientations)\n", inverted);
    if (inverted) flags |= 0x48;

    const int good = normalTest;
    const int bad = 1 - good;
    std::printf("\tNormal tests      : %s (Good=%d, Bad=%d)\n", bad == 0 ? "Success" : "Failed", good, bad);
    if (bad) flags |= 0x50;
    return flags;
}
