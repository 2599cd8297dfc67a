#ifndef TORVANE_BATCH_MESHMETRICS_H
#define TORVANE_BATCH_MESHMETRICS_H

#include <string>

#include "mesh/Mesh.h"

// How far a working copy has moved from the original it was copied from.
// Computed in double from the meshes' float values, so the figures do not
// depend on the order of the sums at float precision.
struct MeshMetrics {
    int vertices = 0;
    int faces = 0;
    // Faces whose stored normal is nonzero in both meshes; the others have no
    // direction to compare and are left out of the two angles.
    int facesCompared = 0;
    double normalAngleMeanDeg = 0.0;
    double normalAngleMaxDeg = 0.0;
    double displacementRms = 0.0;
    double displacementMax = 0.0;
    double areaOriginal = 0.0;
    double area = 0.0;
    double areaChange = 0.0;  // (area - areaOriginal) / areaOriginal
    double volumeOriginal = 0.0;
    double volume = 0.0;
    double volumeChange = 0.0;  // (volume - volumeOriginal) / volumeOriginal
};

// Sum of the areas of the triangles of every face's fan (corner 0 with each
// pair of consecutive later corners). 0 for a mesh without arrays.
double SurfaceArea(const CMesh& mesh);

// Signed volume enclosed by the surface, by the divergence theorem over the
// same fan triangles: positive for a closed surface wound counter-clockwise
// seen from outside, meaningless for an open one. 0 for a mesh without arrays.
double EnclosedVolume(const CMesh& mesh);

// Compares working with original. Both must hold arrays and the same
// connectivity (the same counts and corner counts; working a copy of original
// changed only in positions and normals), otherwise returns false and leaves
// *out alone. Angles use the stored face normals, so flipped normals count as
// 180 degrees even though the positions did not move. A quantity without a
// value (no face compared, no vertex, an original area or volume of 0) is NaN.
bool CompareMeshes(const CMesh& original, const CMesh& working, MeshMetrics* out);

// A small table of the metrics for people, several lines, each ended.
std::string FormatMetricsTable(const MeshMetrics& m);

// The metrics as one JSON object on one line, with a line end. Numbers are
// written in their shortest exact form; NaN is written as null.
std::string FormatMetricsJson(const MeshMetrics& m);

#endif
