#ifndef TORVANE_FORMATS_NONFINITE_H
#define TORVANE_FORMATS_NONFINITE_H

#include <string>

#include "ply/readPLY.h"

// A mesh with an infinite or NaN position or normal is one that no reader of
// ours takes back: it is found before it is written, and named.
struct NonFiniteValue {
    bool found = false;
    bool face = false;     // a face's normal, else a point's position or normal
    long long index = 0;   // the point or face
    const char* field = "";  // "x", "ny", ...
    float value = 0.0f;
};

// The first value that is not finite: the points' positions, then (with
// pointNormals) their normals, then the faces' normals (faces may be null).
NonFiniteValue FindNonFinite(int nPoints, const POINT_PLY* points, bool pointNormals, int nFaces,
                             const FACE_PLY* faces);

// "point 12's x = inf", "face 3's normal nz = nan".
std::string DescribeNonFinite(const NonFiniteValue& v);

#endif
