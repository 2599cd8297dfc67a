#ifndef TORVANE_FILTERS_MEDIANORDER_H
#define TORVANE_FILTERS_MEDIANORDER_H

#include <cstdint>

#include "mesh/Adjacency.h"
#include "ply/readPLY.h"

// The order in which the median filter stores its per-face working data
// (normals being filtered, centroids, areas), apart from the order in which
// it visits the faces. Files often number faces with no regard to where they
// lie, so that a face's candidates are scattered over the whole mesh; stored
// in the order of a Z-order curve through the points' box (each face at its
// first corner), the faces around any one face mostly sit a few cache lines
// from each other, whatever the file's numbering. A numbering that keeps edge
// neighbours closer than that order does, or keeps at least half of them
// close, is kept as it is (the latter without building the order), and the
// filter works in the face records themselves.
// slot[f] is face f's place in the working storage, a permutation of
// 0 .. nFaces - 1, in a malloc'd block that the order owns; null means no
// order.
struct MedianOrder {
    uint32_t nFaces = 0;
    uint32_t* slot = nullptr;

    bool Present() const { return slot != nullptr; }
};

// Builds the order of the faces described by adjacency (present, built from
// faces over points), or leaves out without one where the faces' own
// numbering serves better. Any coordinates will do, NaN and infinities too:
// they decide only where records are kept. out must hold no order. Memory
// that cannot be had throws torvane::Error.
void BuildMedianOrder(const AdjacencyLists& adjacency, const FACE_PLY* faces, const POINT_PLY* points, MedianOrder* out);

// The faces in slot order, the order's inverse: face[slot[f]] = f, nFaces
// words (the order present).
void FacesInSlotOrder(const MedianOrder& order, uint32_t* face);

// Frees the block and leaves no order. Safe to repeat.
void FreeMedianOrder(MedianOrder* order);

#endif
