/*
 * Searches a mesh for its first infinite or NaN value and puts such a find into words. One lambda
 * both tests a value and records it, so each || chain stops at the first bad component with the
 * result already filled in.
 */
#include "formats/NonFinite.h"

#include <cmath>
#include <cstdio>

NonFiniteValue FindNonFinite(int nPoints, const POINT_PLY* points, bool pointNormals, int nFaces,
                             const FACE_PLY* faces)
{
    NonFiniteValue v;
    auto check = [&](float value, const char* field, long long index, bool face) {
        if (std::isfinite(value)) return false;
        v.found = true;
        v.face = face;
        v.index = index;
        v.field = field;
        v.value = value;
        return true;
    };
    for (int i = 0; points && i < nPoints; ++i)
        if (check(points[i].x, "x", i, false) || check(points[i].y, "y", i, false) || check(points[i].z, "z", i, false))
            return v;
    // A loop of its own, so that a bad position of the last point is reported before a bad normal
    // of point 0.
    for (int i = 0; pointNormals && points && i < nPoints; ++i)
        if (check(points[i].nx, "normal nx", i, false) || check(points[i].ny, "normal ny", i, false) ||
            check(points[i].nz, "normal nz", i, false))
            return v;
    for (int i = 0; faces && i < nFaces; ++i)
        if (check(faces[i].nx, "normal nx", i, true) || check(faces[i].ny, "normal ny", i, true) ||
            check(faces[i].nz, "normal nz", i, true))
            return v;
    return v;
}

// Needs a record with found set: whatever is neither NaN nor above 0 is worded as -inf.
std::string DescribeNonFinite(const NonFiniteValue& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld's %s = %s", v.face ? "face" : "point", v.index, v.field,
                  std::isnan(v.value) ? "nan" : v.value > 0 ? "inf" : "-inf");
    return text;
}
