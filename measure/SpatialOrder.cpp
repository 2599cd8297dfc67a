#include "measure/SpatialOrder.h"

#include <algorithm>
#include <cmath>

#include "measure/UninitializedArray.h"
#include "measure/Parts.h"
#include "support/InParallel.h"

namespace {

// The 10 low bits of v spread to every third bit.
uint32_t Spread(uint32_t v)
{
    v &= 0x3FFu;
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

struct Box {
    double lo[3], hi[3];
};

// On threads: a part's box, then the parts' boxes; min and max are exact,
// so the box is the same in any grouping.
template <class P>
Box BoxOf(const P* points, int n)
{
    Box b{{0, 0, 0}, {0, 0, 0}};
    if (n <= 0) return b;
    const std::size_t items = static_cast<std::size_t>(n), parts = ParallelParts(items, kMeasureItemsPerPart);
    std::vector<Box> partBox(parts);
    InParallel(parts, [&](std::size_t part) {
        const std::size_t begin = PartBegin(items, parts, part), end = PartBegin(items, parts, part + 1);
        Box here{{points[begin].x, points[begin].y, points[begin].z}, {points[begin].x, points[begin].y, points[begin].z}};
        for (std::size_t i = begin + 1; i < end; ++i) {
            const double p[3] = {points[i].x, points[i].y, points[i].z};
            for (int a = 0; a < 3; ++a) {
                here.lo[a] = std::min(here.lo[a], p[a]);
                here.hi[a] = std::max(here.hi[a], p[a]);
            }
        }
        partBox[part] = here;
    });
    b = partBox[0];
    for (const Box& here : partBox)
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], here.lo[a]);
            b.hi[a] = std::max(b.hi[a], here.hi[a]);
        }
    return b;
}

template <class P>
uint32_t Code(const Box& b, const P& p)
{
    const double v[3] = {p.x, p.y, p.z};
    uint32_t code = 0;
    for (int a = 0; a < 3; ++a) {
        const double extent = b.hi[a] - b.lo[a];
        const double t = extent > 0.0 ? (v[a] - b.lo[a]) / extent * 1024.0 : 0.0;
        const uint32_t q = t <= 0.0 ? 0u : t >= 1023.0 ? 1023u : static_cast<uint32_t>(t);
        code |= Spread(q) << a;
    }
    return code;
}

// Stable least-significant-digit radix sort of (key, value) pairs by key,
// 11 bits a pass (three passes: one pass less costs less than the larger
// counts add); each thread scatters its own stretch, in order, to offsets
// counted before, so the result does not depend on the thread count. The
// values end in values.
void SortByKey(UninitializedArray<uint32_t>& keys, std::vector<uint32_t>& values)
{
    const std::size_t n = keys.size();
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    UninitializedArray<uint32_t> keys2, values2;
    keys2.Resize(n);
    values2.Resize(n);
    uint32_t *k = keys.data(), *v = values.data(), *k2 = keys2.data(), *v2 = values2.data();
    const std::size_t kDigits = 2048;
    std::vector<std::size_t> counts(parts * kDigits);
    for (int shift = 0; shift < 32; shift += 11) {
        std::fill(counts.begin(), counts.end(), 0);
        InParallel(parts, [&](std::size_t p) {
            std::size_t* c = counts.data() + kDigits * p;
            for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i)
                ++c[(k[i] >> shift) & (kDigits - 1)];
        });
        // A digit that every key shares moves nothing.
        bool one = false;
        for (std::size_t d = 0; d < kDigits && !one; ++d) {
            std::size_t total = 0;
            for (std::size_t p = 0; p < parts; ++p) total += counts[kDigits * p + d];
            one = total == n;
        }
        if (one) continue;
        std::size_t offset = 0;
        for (std::size_t d = 0; d < kDigits; ++d)
            for (std::size_t p = 0; p < parts; ++p) {
                const std::size_t c = counts[kDigits * p + d];
                counts[kDigits * p + d] = offset;
                offset += c;
            }
        InParallel(parts, [&](std::size_t p) {
            std::size_t* at = counts.data() + kDigits * p;
            for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i) {
                const std::size_t to = at[(k[i] >> shift) & (kDigits - 1)]++;
                k2[to] = k[i];
                v2[to] = v[i];
            }
        });
        std::swap(k, k2);
        std::swap(v, v2);
    }
    if (v != values.data()) {
        const uint32_t* from = v;
        uint32_t* to = values.data();
        InParallelRanges(n, kMeasureItemsPerPart, 1, [=](std::size_t begin, std::size_t end) {
            std::copy(from + begin, from + end, to + begin);
        });
    }
}

template <class KeyOf>
std::vector<uint32_t> Sorted(std::size_t n, KeyOf keyOf)
{
    UninitializedArray<uint32_t> keys;
    keys.Resize(n);
    std::vector<uint32_t> order(n);
    InParallelRanges(n, kMeasureItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keys[i] = keyOf(i);
            order[i] = static_cast<uint32_t>(i);
        }
    });
    SortByKey(keys, order);
    return order;
}

template <class P>
std::vector<uint32_t> PointsInZOrderOf(const P* points, int n)
{
    const Box box = BoxOf(points, n);
    return Sorted(static_cast<std::size_t>(std::max(0, n)), [&](std::size_t i) { return Code(box, points[i]); });
}

} // namespace

std::vector<uint32_t> PointsInZOrder(const POINT_PLY* points, int n) { return PointsInZOrderOf(points, n); }
std::vector<uint32_t> PointsInZOrder(const Point3f* points, int n) { return PointsInZOrderOf(points, n); }

std::vector<uint32_t> FacesInZOrder(const MeshView& mesh)
{
    const Box box = BoxOf(mesh.points, mesh.nPoints);
    return Sorted(static_cast<std::size_t>(std::max(0, mesh.nFaces)), [&](std::size_t f) {
        // The points lie anywhere in memory: a face ahead asks for its
        // corners now, so that the loads overlap the work.
        if (f + 8 < static_cast<std::size_t>(mesh.nFaces)) {
            const FACE_PLY& ahead = mesh.faces[f + 8];
            for (int k = 0; k < ahead.nVertex; ++k) __builtin_prefetch(mesh.points + ahead.pVertex[k]);
        }
        const FACE_PLY& face = mesh.faces[f];
        if (!face.nVertex) return 0u;
        POINT_PLY c{};
        for (int k = 0; k < face.nVertex; ++k) {
            c.x += mesh.points[face.pVertex[k]].x;
            c.y += mesh.points[face.pVertex[k]].y;
            c.z += mesh.points[face.pVertex[k]].z;
        }
        c.x /= face.nVertex;
        c.y /= face.nVertex;
        c.z /= face.nVertex;
        return Code(box, c);
    });
}

FaceLists ListFaces(const MeshView& mesh, std::vector<uint32_t> order)
{
    FaceLists out;
    out.face = std::move(order);
    const std::size_t n = out.face.size();
    const uint32_t* face = out.face.data();
    // Each part counts its corners, then lays its faces out from where the
    // parts before it end: one pass to count, one to copy.
    const std::size_t parts = ParallelParts(n, kMeasureItemsPerPart);
    std::vector<std::size_t> partStart(parts + 1, 0);
    InParallel(parts, [&](std::size_t p) {
        std::size_t count = 0;
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k) {
            if (k + 8 < end) __builtin_prefetch(&mesh.faces[face[k + 8]]);
            count += mesh.faces[face[k]].nVertex;
        }
        partStart[p + 1] = count;
    });
    for (std::size_t p = 0; p < parts; ++p) partStart[p + 1] += partStart[p];
    out.begin.Resize(n + 1);
    out.begin[0] = 0;
    out.corners.Resize(partStart[parts]);
    InParallel(parts, [&](std::size_t p) {
        std::size_t at = partStart[p];
        for (std::size_t k = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); k < end; ++k) {
            // The faces are taken out of the file's order: a face 16 ahead
            // is asked for now, its corners at 8 ahead.
            if (k + 16 < end) __builtin_prefetch(&mesh.faces[face[k + 16]]);
            if (k + 8 < end) __builtin_prefetch(mesh.faces[face[k + 8]].pVertex);
            const FACE_PLY& f = mesh.faces[face[k]];
            std::copy(f.pVertex, f.pVertex + f.nVertex, out.corners.data() + at);
            at += f.nVertex;
            out.begin[k + 1] = at;
        }
    });
    return out;
}
