#ifndef TORVANE_MEASURE_GROUNDTRUTHMETRICS_H
#define TORVANE_MEASURE_GROUNDTRUTHMETRICS_H

#include <string>
#include <vector>

// How far a result mesh lies from the ground truth (GT) it should recover,
// both in the same coordinates; distances in those units, angles in
// degrees. A figure without a value is NaN (null in JSON), counts too.
//
// Faces are compared by index, each a fan from its first corner (FaceFan.h):
// A_f its area, theta_f = acos(n_f . n'_f) in degrees, n_f and n'_f its unit
// normals in the result and in GT, the dot product clamped to [-1, 1]. The
// face figures (faces_compared to faces_over_30deg, the feature and smooth
// means) need the same face lists, count and corners in order; otherwise
// they are NaN and facesDiffer says why. Faces of zero area in either mesh
// (or whose fan's cross products cancel) are degenerate and left out of
// every angle figure. Feature faces are GT's along edges sharper than the
// feature angle (FeatureFaces.h).
//
// The angle and vertex error figures follow Sun, Rosin, Martin and Langbein,
// "Fast and Effective Feature-Preserving Mesh Denoising", IEEE TVCG 2007:
//   ev = sqrt( sum_i A(i) d(v_i, GT)^2 / (3 sum_f A_f) ),
// A_f the result's face areas, A(i) the sum of A_f over the faces at point i,
// d(p, S) the Euclidean distance from p to the nearest point of surface S.
// Distances need no correspondence: the point counts may differ, and points
// of the result that no face uses count in the point sums. Without a
// triangle in GT every distance figure is NaN, and so is the Hausdorff
// distance without one in the result.
struct GroundTruthMetrics {
    double facesCompared = 0;
    double facesDegenerate = 0;
    double featureFaces = 0;  // a property of GT: always given
    double flippedFaces = 0;  // theta_f > 90
    double eaMeanDeg = 0;     // mean theta_f
    double eaRmsDeg = 0;      // sqrt(mean theta_f^2)
    double eaAreaWeightedDeg = 0;  // sum A_f(GT) theta_f / sum A_f(GT)
    double eaMedianDeg = 0;   // the angle at position floor(n / 2) of the sorted angles
    double eaMaxDeg = 0;
    double facesOver10Deg = 0;  // fraction of the compared faces with theta_f > 10
    double facesOver30Deg = 0;
    double eaFeatureMeanDeg = 0;  // mean theta_f over the compared feature faces of GT
    double eaSmoothMeanDeg = 0;   // over the other compared faces
    double meanEdgeLength = 0;    // l_e: the mean of every GT face's side lengths (EdgeLength.h's sides)
    double bboxDiagonal = 0;      // of GT's points
    double ev = 0;
    double evLe = 0;              // ev / l_e
    double meanDistance = 0;      // mean over the result's points of d(v_i, GT)
    double meanDistanceLe = 0;
    double hausdorff = 0;         // max(max_i d(v_i, GT), max_j d(g_j, result))
    double hausdorffLe = 0;
    double hausdorffDiag = 0;     // hausdorff / bbox_diagonal
    // Empty when the face lists are the same; otherwise one line for the
    // caller to print: "face lists differ: 1000 faces against 998" (the
    // result's count first) or "face lists differ: face 17 has other corners".
    std::string facesDiffer;
};

// Per element of the result: theta_f for every face (NaN where degenerate or
// when the face lists differ) and d(v_i, GT) for every point.
struct GroundTruthErrors {
    std::vector<double> faceAngleDeg;
    std::vector<double> pointDistance;
};

// Calls f(key, value, isCount) for every figure, in the order of the JSON
// object; NaN where there is none.
template <class F>
void ForEachGroundTruthMetric(const GroundTruthMetrics& m, F f)
{
    f("faces_compared", m.facesCompared, true);
    f("faces_degenerate", m.facesDegenerate, true);
    f("feature_faces", m.featureFaces, true);
    f("flipped_faces", m.flippedFaces, true);
    f("ea_mean_deg", m.eaMeanDeg, false);
    f("ea_rms_deg", m.eaRmsDeg, false);
    f("ea_area_weighted_deg", m.eaAreaWeightedDeg, false);
    f("ea_median_deg", m.eaMedianDeg, false);
    f("ea_max_deg", m.eaMaxDeg, false);
    f("faces_over_10deg", m.facesOver10Deg, false);
    f("faces_over_30deg", m.facesOver30Deg, false);
    f("ea_feature_mean_deg", m.eaFeatureMeanDeg, false);
    f("ea_smooth_mean_deg", m.eaSmoothMeanDeg, false);
    f("mean_edge_length", m.meanEdgeLength, false);
    f("bbox_diagonal", m.bboxDiagonal, false);
    f("ev", m.ev, false);
    f("ev_le", m.evLe, false);
    f("mean_distance", m.meanDistance, false);
    f("mean_distance_le", m.meanDistanceLe, false);
    f("hausdorff", m.hausdorff, false);
    f("hausdorff_le", m.hausdorffLe, false);
    f("hausdorff_diag", m.hausdorffDiag, false);
}

// The figures as one JSON object, "{...}" on one line without a line end,
// for embedding as "ground_truth":{...}. Counts as integers, figures in their
// shortest exact form (MetricNumber), NaN as null.
std::string FormatGroundTruthJson(const GroundTruthMetrics& m);

// A small table for people, several lines, each ended: names, units, the
// distances also as multiples of l_e, n/a where there is no value.
std::string FormatGroundTruthTable(const GroundTruthMetrics& m);

#endif
