#ifndef TORVANE_MESH_POINTORDER_H
#define TORVANE_MESH_POINTORDER_H

#include <cstdint>

struct AdjacencyLists;

// The order in which walks over the points visit them where each point's
// work reads its own faces' records and nothing another point writes (the
// point normals, the median's moves): by first face, so that consecutive
// points read records that lie close, and a record's line serves each of
// its corners while it is still in the caches. Files that append points
// level by level (subdivisions) or number them at random scatter those reads
// when the points are taken in index order.
//
// Returns a malloc'd permutation of 0 .. nPoints - 1: the points by their
// first face in runs of kPointOrderRun faces, runs ascending, in index order
// within a run, points without faces last. Returns null where index order
// serves as well: the points' own numbering already follows the faces, or
// the faces' numbering scatters them too (the order would then only scatter
// the points' own lines). Memory that cannot be had throws torvane::Error
// (support/Error.h).
const uint32_t kPointOrderRun = 16;
uint32_t* BuildPointOrder(const AdjacencyLists& lists);

// Of a sample of points taken in order (index order when null), the share of
// face reads that lie within a few faces of one of the previous point's
// reads: 1 when they all do, or with fewer than two points.
double FaceReadsClose(const AdjacencyLists& lists, const uint32_t* order);

#endif
