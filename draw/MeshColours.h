#ifndef TORVANE_DRAW_MESHCOLOURS_H
#define TORVANE_DRAW_MESHCOLOURS_H

#include <string>
#include <vector>

#include "draw/ColourMap.h"
#include "measure/GroundTruthMetrics.h"
#include "mesh/Mesh.h"

// What the colours of a shown mesh say. Plain is the viewer's own grey look.
enum class ColourMode { Plain, Angle, Distance, File };

// The mode that key 'c' gives after mode: Plain, Angle, Distance, File, and
// back to Plain; File is left out when the file has no colours.
ColourMode NextColourMode(ColourMode mode, bool fileColours);
// "angle", "distance", "file" ("plain" for Plain): torvane-batch's words.
const char* ColourModeWord(ColourMode mode);

// The ranges offered for the error modes, as many for each and in pairs of
// the same place: degrees for Angle (5, 10, 30, 90), mean edge lengths for
// Distance (0.05, 0.1, 0.3, 1); the default, the third, is the one a mode
// starts with.
const std::vector<float>& ColourRanges(ColourMode mode);
float DefaultColourRange(ColourMode mode);
// The range as the colour bar's top label and the status line give it:
// "30 deg", "0.3 le".
std::string RangeLabel(ColourMode mode, float range);

// Per-element errors of a shown mesh against its reference.
//  faceDeg[f]: the angle in degrees between face f's unit normal and the same
//    face's in the reference, each the normal of its fan from its first
//    corner, acos of the dot product clamped to [-1, 1]; NaN where either
//    normal is zero, and for every face when the face counts or a face's
//    corner count differ.
//  pointLe[i]: point i's distance to the reference in the reference's mean
//    edge lengths; NaN for every point when the point counts differ or the
//    reference has no edge length.
struct ErrorValues {
    std::vector<float> faceDeg;
    std::vector<float> pointLe;
};

// Against a reference that has the same elements (the original): the
// distance is the displacement from the reference's own point i, l_e the
// reference's mean edge length (measure/EdgeLength.h), its sum taken in
// fixed runs of faces, so equal to MeanEdgeLength's up to rounding and the
// same on any number of threads. A large mesh is measured on threads; the
// values do not depend on how many.
ErrorValues ErrorsAgainstMesh(const CMesh& shown, const CMesh& reference);
// From a ground truth's measure (measure/GroundTruth.h): its theta_f and
// d(v_i, GT) divided by GT's l_e, both in the same units.
ErrorValues ErrorsFromGroundTruth(const GroundTruthErrors& errors, double meanEdgeLength);

// True when some point has a red, green or blue above 0: the readers keep a
// file's point colours in the points and leave them 0 otherwise, so a file
// whose colours are all black counts as one without colours.
bool HasPointColours(const CMesh& mesh);

// One colour a face (perFace) or a point.
struct ElementColours {
    bool perFace = false;
    std::vector<Rgb8> colours;
};

// Angle: each face's faceDeg through ColourOfValue with the range; Distance:
// each point's pointLe; File: the points' own red, green, blue, read as 0 to
// 1 unless a channel of some point is above 1, then as 0 to 255 (clamped,
// rounded), or kNoValue for a mesh without colours (HasPointColours: the
// ground truth shown in File mode, say). Plain gives no colours. Elements beyond the values' size get
// kNoValue.
ElementColours ColoursFor(ColourMode mode, const CMesh& shown, const ErrorValues& errors, float range);

#endif
