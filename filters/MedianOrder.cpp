#include "filters/MedianOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/CheckedAlloc.h"
#include "support/InParallel.h"
#include "support/Prefetch.h"

namespace {

const char kContext[] = "(CMeshAdjacent)";
// Faces this far apart in the working storage no longer share its nearest caches.
const uint32_t kNear = 256;
const uint32_t kSample = 8;
// Cells per axis of the curve's grid, and the bits of a cell's place on it.
const int kAxisBits = 10;
const uint32_t kAxisCells = 1u << kAxisBits;
const int kCodeBits = 3 * kAxisBits;
// Every kBoxSample-th point gives the grid's box; points outside it take its
// edge cells.
const uint32_t kBoxSample = 16;

// Edge neighbours further apart than kNear in the given placement (null: the
// faces' own numbering), over every kSample-th face: the choice only decides
// where records are kept, never what a pass computes.
uint64_t FarNeighbours(const AdjacencyLists& adjacency, const uint32_t* slot, uint64_t* sampled)
{
    uint64_t far = 0, seen = 0;
    for (uint32_t f = 0; f < adjacency.nFaces; f += kSample)
        for (uint32_t d : adjacency.FaceFaces(f)) {
            const uint32_t a = slot ? slot[f] : f, b = slot ? slot[d] : d;
            far += (a > b ? a - b : b - a) > kNear;
            ++seen;
        }
    if (sampled) *sampled = seen;
    return far;
}

// The box of the points' finite coordinates; lo > hi on an axis without any.
struct Box {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

Box SampleBox(const POINT_PLY* pts, uint32_t np)
{
    Box b;
    for (uint32_t v = 0; v < np; v += kBoxSample) {
        const float c[3] = {pts[v].x, pts[v].y, pts[v].z};
        for (int k = 0; k < 3; ++k)
            if (std::isfinite(c[k])) {
                b.lo[k] = std::min(b.lo[k], double(c[k]));
                b.hi[k] = std::max(b.hi[k], double(c[k]));
            }
    }
    return b;
}

// Bits 0 .. kAxisBits - 1 of v (v < kAxisCells), each moved to three times
// its place.
uint32_t Spread(uint32_t v)
{
    v = (v | (v << 16)) & 0x030000FFu;
    v = (v | (v << 8)) & 0x0300F00Fu;
    v = (v | (v << 4)) & 0x030C30C3u;
    v = (v | (v << 2)) & 0x09249249u;
    return v;
}

// Each face's cell along a Z-order curve through the box's grid, at its
// first corner: the top `bits` bits of the cells' interleaved bits.
// Coordinates outside the box, infinities too, take its edge cells; NaN
// takes cell 0.
void FaceCells(const FACE_PLY* faces, uint32_t nf, const POINT_PLY* pts, const Box& box, int bits, uint32_t* cell)
{
    double scale[3];
    for (int k = 0; k < 3; ++k) {
        const double extent = box.hi[k] - box.lo[k];
        scale[k] = extent > 0.0 && std::isfinite(extent) ? kAxisCells / extent : 0.0;
    }
    InParallelLight(nf, 1, [&](std::size_t first, std::size_t last) {
        const std::size_t kAhead = 16;
        for (std::size_t f = first; f < last; ++f) {
            if (f + kAhead < last && faces[f + kAhead].nVertex > 0) Prefetch(&pts[faces[f + kAhead].pVertex[0]]);
            uint32_t code = 0;
            if (faces[f].nVertex > 0) {
                const POINT_PLY& p = pts[faces[f].pVertex[0]];
                const float c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    const double t = (double(c[k]) - box.lo[k]) * scale[k];
                    const uint32_t at = t > 0.0 ? (t < kAxisCells - 1 ? uint32_t(t) : kAxisCells - 1) : 0;
                    code |= Spread(at) << k;
                }
            }
            cell[f] = code >> (kCodeBits - bits);
        }
    }, nf);
}

} // namespace

void BuildMedianOrder(const AdjacencyLists& adjacency, const FACE_PLY* faces, const POINT_PLY* points, MedianOrder* out)
{
    const uint32_t nf = adjacency.nFaces;
    // A file with at most half its edge neighbours far apart keeps its order
    // without building another: on any mesh large enough for the order to
    // matter, the curve puts most of them that far apart as well.
    uint64_t sampled = 0;
    const uint64_t farInFile = FarNeighbours(adjacency, nullptr, &sampled);
    if (2 * farInFile <= sampled) return;

    // The faces along the curve, cell by cell, in their file order within a
    // cell: a counting sort over one cell for every face or two (a surface
    // crosses only some of them, so that a cell it crosses holds tens of
    // faces); at the most cells, 2^20, the counts still fit the caches.
    int bits = 10;
    while (bits < 20 && (uint64_t(1) << (bits + 1)) <= nf) ++bits;
    // Each face's cell goes where its slot will be, and is replaced by it.
    uint32_t* slot = static_cast<uint32_t*>(MeshMalloc(nf, sizeof(uint32_t), kContext));
    FaceCells(faces, nf, points, SampleBox(points, adjacency.nPoints), bits, slot);
    const std::size_t cells = std::size_t(1) << bits;
    uint32_t* start = static_cast<uint32_t*>(MeshCalloc(cells, sizeof(uint32_t), kContext));
    for (uint32_t f = 0; f < nf; ++f) ++start[slot[f]];
    uint32_t at = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        const uint32_t here = start[c];
        start[c] = at;
        at += here;
    }
    for (uint32_t f = 0; f < nf; ++f) slot[f] = start[slot[f]]++;
    std::free(start);

    // A file already numbered face by face across the surface keeps its own
    // order: the curve would only spread what lies close already.
    if (farInFile <= FarNeighbours(adjacency, slot, nullptr)) {
        std::free(slot);
        return;
    }
    out->nFaces = nf;
    out->slot = slot;
}

void FacesInSlotOrder(const MedianOrder& order, uint32_t* face)
{
    InParallelLight(order.nFaces, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t f = first; f < last; ++f) face[order.slot[f]] = static_cast<uint32_t>(f);
    }, order.nFaces);
}

void FreeMedianOrder(MedianOrder* order)
{
    std::free(order->slot);
    *order = MedianOrder();
}
