#ifndef TORVANE_MEASURE_MESHVIEW_H
#define TORVANE_MEASURE_MESHVIEW_H

#include <string>

#include "ply/readPLY.h"

// A mesh as two arrays that someone else owns: points (x, y, z are read,
// nothing else) and polygons (nVertex, pVertex; their stored normals are not
// read). A view keeps no copy; the arrays must outlive every use of it.
struct MeshView {
    int nPoints = 0;
    const POINT_PLY* points = nullptr;
    int nFaces = 0;
    const FACE_PLY* faces = nullptr;
};

// True when every face's corners name points of the view (below nPoints),
// the counts are not negative and the arrays are there for them. Otherwise
// false with one line naming the first fault ("face 17 names point 40 of
// 40"), prefixed by what (say "ground truth: "). Faces of fewer than three
// corners are accepted: they have no area and no triangle. Runs on threads;
// the fault named is the first whatever their number.
bool CheckMeshView(const MeshView& mesh, const char* what, std::string* error);

#endif
