#ifndef TORVANE_MEASURE_GROUNDTRUTH_H
#define TORVANE_MEASURE_GROUNDTRUTH_H

#include <cstdint>
#include <string>
#include <vector>

#include "measure/GroundTruthMetrics.h"
#include "measure/MeshView.h"
#include "measure/PointStars.h"
#include "measure/SpatialOrder.h"
#include "measure/SurfaceIndex.h"
#include "measure/UninitializedArray.h"
#include "measure/Vec3d.h"

// A ground truth (GT) prepared for measuring many results against it (a
// series measures every pass): its distance index, face areas and normals,
// feature faces, l_e and box diagonal are computed once, here. Keeps the
// view: GT's arrays must outlive the object and stay unchanged.
//
// The figures are those of GroundTruthMetrics.h; they do not depend on the
// number of threads (every sum is taken in a fixed order). The work runs in
// the Z-order of GT's faces and points (SpatialOrder.h): GT's points are
// copied in their Z-order and its faces' corners renumbered to match, so
// that walks over nearby faces read nearby points; a result with GT's point
// count is copied in the same order. The figures are the same bits as in the
// file's numbering: the sums run in GT's face order and the result's point
// order as before. A result with GT's face lists takes that order for its
// own index (no sort), and one with GT's point count is searched from GT's
// points (the distance from v_i to g_i bounds d(v_i, GT) where a face uses
// g_i); bounds only shorten the searches, every distance is the least over
// every triangle. Of GT's points only those that could raise the Hausdorff
// distance above the result's own largest distance are measured
// (SurfaceIndex::LargestDistance); with GT's faces, the result's point of the
// same number and the triangles around it show most not to, and the result's
// index is built only for those left, if any.
class GroundTruth {
public:
    // featureAngleDeg: the dihedral angle above which an edge makes its faces
    // feature faces (FeatureFaces.h). A GT that breaks the reader's
    // invariants, or whose index cannot be built, leaves the object unable
    // to measure: Problem() says why. Runs on threads.
    explicit GroundTruth(MeshView gt, double featureAngleDeg = 30.0);

    // Empty when the object can measure; otherwise one line saying why not.
    const std::string& Problem() const { return problem_; }

    // Measures result against GT, both in the same coordinates, and stores
    // every figure in *out, and, when perElement is not null, theta_f and
    // d(v_i, GT) per face and point of the result. Face lists that differ
    // are no failure: the face figures are NaN and out->facesDiffer says
    // why. Returns false, *out and *perElement left alone and a one-line
    // reason in *error (when not null), when the object cannot measure,
    // result breaks the reader's invariants (CheckMeshView), or the result's
    // index cannot be built. Builds an index over the result's triangles for
    // the GT-to-result half of the Hausdorff distance where needed (its
    // memory kept from one Measure to the next: one Measure at a time per
    // object); queries on threads.
    bool Measure(MeshView result, GroundTruthMetrics* out, GroundTruthErrors* perElement = nullptr,
                 std::string* error = nullptr) const;

private:
    MeshView gt_;
    std::vector<uint32_t> pointOrder_;    // GT's points in Z-order: point j below is GT's pointOrder_[j]
    std::vector<uint32_t> identity_;      // 0 .. n-1, the order of points_
    UninitializedArray<Point3f> points_;  // GT's points in that order
    FaceLists lists_;                     // GT's faces in Z-order, corners into points_; k below is a place in it
    PointStars stars_;                    // the faces at each point of points_, by place in lists_
    UninitializedArray<double> area_;  // A_f of GT's k-th listed face
    UninitializedArray<Vec3d> normal_; // its unit normal, zero where none
    std::vector<uint8_t> feature_;
    double featureFaces_ = 0;
    double meanEdgeLength_ = 0;
    double bboxDiagonal_ = 0;
    SurfaceIndex index_;
    // Kept from one Measure to the next, so that measuring a series of
    // states does not fault fresh pages in for every one.
    mutable SurfaceIndex resultIndex_;
    mutable UninitializedArray<Point3f> resultPoints_;  // a result's points in points_'s order
    mutable UninitializedArray<double> distance_;  // d(v_i, GT) by result point
    mutable UninitializedArray<double> ordered_;   // the same in points_'s order
    mutable UninitializedArray<double> listed_;    // theta_f by place in lists_, NaN where none
    mutable UninitializedArray<double> theta_;     // theta_f by result face, NaN where none
    std::string problem_;
};

// Empty when result and gt have the same face lists (count, and every face's
// corners in order); otherwise the line GroundTruthMetrics::facesDiffer holds.
std::string FaceListDifference(const MeshView& result, const MeshView& gt);

#endif
