#ifndef TORVANE_APP_GROUNDTRUTHVIEW_H
#define TORVANE_APP_GROUNDTRUTHVIEW_H

#include <string>

#include "draw/MeshColours.h"
#include "mesh/InputFrame.h"
#include "mesh/Mesh.h"

// The viewer's ground truth (torvane FILE --ground-truth GT): the mesh the
// working copy should recover, the reference of the colours and measures.
// It is measured as torvane-batch measures it (measure/GroundTruth.h): GT as
// read, in its own coordinates, against the working copy's points taken back
// into FILE's coordinates, so the figures are the batch's for the same passes.
// It is drawn in FILE's normalisation (the same centre and scale), so the
// three meshes overlay.
//
// Every change of the working copy asks for its measure. A mesh below
// kMeasureAheadFaces faces is measured at once; a larger one on a thread of
// its own while the window keeps answering, from a copy taken at the change,
// and a change made while one is measured replaces the one waiting, so only
// the latest waiting state is measured. Each measure done prints one console
// line (MeasureLine); the idle callback collects them (PollMeasure).
namespace viewer {

constexpr int kMeasureAheadFaces = 50000;

// Where FILE's normalisation put it; set by myCreate.
extern InputFrame inputFrame;

// Takes "--ground-truth GT" (or "--ground-truth=GT") out of the arguments when
// what is left is one file, in either order, and returns GT; otherwise
// leaves them as they are and returns null (a usage error when more than
// the file is left).
const char* TakeGroundTruthArgument(int* argc, char** argv);

bool HasGroundTruth();
// Reads GT (its reader's report on standard output) and prepares it, then
// measures the original against it. FILE must be loaded with its frame. A
// file the reader refuses throws torvane::Error; a GT that cannot be
// measured (MeshView's invariants, a face list that breaks them) ends the
// process with a message and status 1.
void LoadGroundTruth(const char* path, const InputFrame& fileFrame);
// GT in FILE's normalisation, with its normals; empty without a GT.
const CMesh& GroundTruthShown();

// The working copy changed: asks for its measure (nothing without a GT).
void MeasureWorking();
// True when a measure came in since the last call (its line is printed).
bool PollMeasure();
// A measure asked for and not yet collected.
bool MeasurePending();
// "Ground truth : ea_mean_deg 4.43, ev_le 0.0833": ea_mean_deg with two
// decimals, ev_le with four, NaN as "nan".
std::string MeasureLine(double eaMeanDeg, double evLe);
// The status line: the last measure's line, " (measuring)" after it while
// one is pending; empty without a GT.
std::string MeasureStatusLine();

// The errors of the last measure of the working copy, and of the original,
// against GT (ErrorsFromGroundTruth); null before the first measure.
const ErrorValues* WorkingGroundTruthErrors();
const ErrorValues* OriginalGroundTruthErrors();
// Counts the measures collected: the working copy's errors changed.
unsigned MeasureSerial();

// Waits for a measure in progress, then frees everything. Safe to repeat.
void ReleaseGroundTruth();

} // namespace viewer

#endif
