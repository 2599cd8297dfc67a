#ifndef TORVANE_MEASURE_ERRORSFILE_H
#define TORVANE_MEASURE_ERRORSFILE_H

#include <string>

#include "measure/GroundTruthMetrics.h"
#include "measure/MeshView.h"

// The per-element errors of a result against its ground truth, as a file
// for plots or for a viewer that colours by quality.
//
// ".csv": a header line "element,index,value", then one row per face
// "face,f,theta_f" (degrees) in face order, then one per point "point,i,d_i"
// in point order; values in their shortest exact form, "nan" where there is
// none (a degenerate face, face lists that differ). One line loads it:
//   pandas: df = pandas.read_csv(path)   (df[df.element == "face"].value)
//   numpy:  a = numpy.genfromtxt(path, delimiter=",", names=True, dtype=None, encoding=None)
//
// ".ply": the result mesh, binary little endian, each point "x y z quality"
// (float; quality = d_i) and each face "vertex_indices" (uchar count, uint
// indices) then "quality" (float; theta_f in degrees, NaN where none).
// Common viewers read "quality" per vertex and per face; torvane's reader
// loads the mesh and passes the quality over.
enum class ErrorsFileKind { Csv, Ply, Unknown };

// From the name's extension, in any case.
ErrorsFileKind ErrorsFileKindFor(const std::string& path);

// Writes errors of result (theta_f per face, d_i per point, counts matching
// the mesh) to path, in the form its extension names, through SafeOutput:
// on any failure the target is left as it was. False with a one-line reason:
// another extension, counts that do not match, the system's reason.
bool WriteErrorsFile(const std::string& path, const GroundTruthErrors& errors, MeshView result,
                     std::string* error);

#endif
