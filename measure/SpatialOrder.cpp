#include "measure/SpatialOrder.h"

#include <algorithm>
#include <cmath>

#include "measure/UninitializedArray.h"
#include "mesh/InParallel.h"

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

Box BoxOf(const POINT_PLY* points, int n)
{
    Box b{{0, 0, 0}, {0, 0, 0}};
    if (n <= 0) return b;
    b = {{points[0].x, points[0].y, points[0].z}, {points[0].x, points[0].y, points[0].z}};
    for (int i = 1; i < n; ++i) {
        const double p[3] = {points[i].x, points[i].y, points[i].z};
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], p[a]);
            b.hi[a] = std::max(b.hi[a], p[a]);
        }
    }
    return b;
}

uint32_t Code(const Box& b, const POINT_PLY& p)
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
// 8 bits a pass; each thread scatters its own stretch, in order, to offsets
// counted before, so the result does not depend on the thread count. The
// values end in values.
void SortByKey(UninitializedArray<uint32_t>& keys, std::vector<uint32_t>& values)
{
    const std::size_t n = keys.size();
    const std::size_t parts = ParallelParts(n, std::size_t(1) << 15);
    UninitializedArray<uint32_t> keys2, values2;
    keys2.Resize(n);
    values2.Resize(n);
    uint32_t *k = keys.data(), *v = values.data(), *k2 = keys2.data(), *v2 = values2.data();
    std::vector<std::size_t> counts(parts * 256);
    for (int shift = 0; shift < 32; shift += 8) {
        std::fill(counts.begin(), counts.end(), 0);
        InParallel(parts, [&](std::size_t p) {
            std::size_t* c = counts.data() + 256 * p;
            for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i)
                ++c[(k[i] >> shift) & 0xFFu];
        });
        // A digit that every key shares moves nothing.
        bool one = false;
        for (std::size_t d = 0; d < 256 && !one; ++d) {
            std::size_t total = 0;
            for (std::size_t p = 0; p < parts; ++p) total += counts[256 * p + d];
            one = total == n;
        }
        if (one) continue;
        std::size_t offset = 0;
        for (std::size_t d = 0; d < 256; ++d)
            for (std::size_t p = 0; p < parts; ++p) {
                const std::size_t c = counts[256 * p + d];
                counts[256 * p + d] = offset;
                offset += c;
            }
        InParallel(parts, [&](std::size_t p) {
            std::size_t* at = counts.data() + 256 * p;
            for (std::size_t i = PartBegin(n, parts, p), end = PartBegin(n, parts, p + 1); i < end; ++i) {
                const std::size_t to = at[(k[i] >> shift) & 0xFFu]++;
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
        InParallelRanges(n, kLightItemsPerPart, 1, [=](std::size_t begin, std::size_t end) {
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
    InParallelRanges(n, kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keys[i] = keyOf(i);
            order[i] = static_cast<uint32_t>(i);
        }
    });
    SortByKey(keys, order);
    return order;
}

} // namespace

std::vector<uint32_t> PointsInZOrder(const POINT_PLY* points, int n)
{
    const Box box = BoxOf(points, n);
    return Sorted(static_cast<std::size_t>(std::max(0, n)), [&](std::size_t i) { return Code(box, points[i]); });
}

std::vector<uint32_t> FacesInZOrder(const MeshView& mesh)
{
    const Box box = BoxOf(mesh.points, mesh.nPoints);
    return Sorted(static_cast<std::size_t>(std::max(0, mesh.nFaces)), [&](std::size_t f) {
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

FaceLists ListFaces(const MeshView& mesh, const std::vector<uint32_t>& order)
{
    FaceLists out;
    out.face = order;
    out.begin.resize(order.size() + 1);
    out.begin[0] = 0;
    InParallelRanges(order.size(), kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) out.begin[k + 1] = mesh.faces[order[k]].nVertex;
    });
    for (std::size_t k = 0; k < order.size(); ++k) out.begin[k + 1] += out.begin[k];
    out.corners.resize(out.begin.back());
    InParallelRanges(order.size(), kLightItemsPerPart, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const FACE_PLY& face = mesh.faces[order[k]];
            std::copy(face.pVertex, face.pVertex + face.nVertex, out.corners.data() + out.begin[k]);
        }
    });
    return out;
}
