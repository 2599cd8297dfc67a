#ifndef TORVANE_MEASURE_MESHMETRICS_H
#define TORVANE_MEASURE_MESHMETRICS_H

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

// CompareMeshes against one original for many working states: the original's
// area and volume are computed once, so each comparison costs only the
// working copy's side. The same figures as CompareMeshes, bit for bit. Keeps
// a reference: the original must outlive it and stay unchanged.
class MeshComparer {
public:
    explicit MeshComparer(const CMesh& original);
    bool Compare(const CMesh& working, MeshMetrics* out) const;

private:
    const CMesh& original_;
    double area_ = 0.0;
    double volume_ = 0.0;
};

// Calls f(key, value, isCount) for every metric, in the order of the JSON
// object: the counts first, then the figures (NaN where there is none).
template <class F>
void ForEachMetric(const MeshMetrics& m, F f)
{
    f("vertices", m.vertices, true);
    f("faces", m.faces, true);
    f("faces_compared", m.facesCompared, true);
    f("normal_angle_mean_deg", m.normalAngleMeanDeg, false);
    f("normal_angle_max_deg", m.normalAngleMaxDeg, false);
    f("displacement_rms", m.displacementRms, false);
    f("displacement_max", m.displacementMax, false);
    f("area_original", m.areaOriginal, false);
    f("area", m.area, false);
    f("area_relative_change", m.areaChange, false);
    f("volume_original", m.volumeOriginal, false);
    f("volume", m.volume, false);
    f("volume_relative_change", m.volumeChange, false);
}

// A figure in its shortest exact form; NaN and infinities as null.
std::string MetricNumber(double v);

// A small table of the metrics for people, several lines, each ended.
std::string FormatMetricsTable(const MeshMetrics& m);

// The metrics as one JSON object on one line, with a line end. Numbers are
// written in their shortest exact form; NaN is written as null.
std::string FormatMetricsJson(const MeshMetrics& m);

#endif
