#ifndef TORVANE_APP_STUDYVIEW_H
#define TORVANE_APP_STUDYVIEW_H

#include <string>
#include <vector>

#include "draw/MeshColours.h"
#include "mesh/Mesh.h"

// What the viewer shows beyond the grey mesh: the colour modes of key 'c'
// (draw/MeshColours.h) with their colour bar, the ranges chosen in the menu,
// the ground truth as a third mesh for space, and key 'v', the reference on
// the left and the working copy on the right under one camera. The
// reference is the ground truth when one is loaded (app/GroundTruthView.h),
// else the original. Each view is the same pixels as torvane-batch's picture
// of that mesh in that state at the view's size (batch/Snapshot.h).
namespace viewer {

extern ColourMode colourMode;
extern bool sideBySide;
// With a ground truth and bBruit false: true shows the ground truth.
extern bool showGroundTruth;

// The range of an error mode: the default until the menu chose another.
float ColourRange(ColourMode mode);
// Key 'c'; File only when the loaded mesh has point colours.
void CycleColourMode();
// Space: working copy, original, ground truth (when loaded), in turn.
void CycleShownMesh();

// The menu's own entry of the viewer, after the operations' and before
// Quitter: the submenu kColourMenuName, one entry per pair of ranges
// (ColourRanges), "30 degrees, 0.3 l_e". Their ids are MenuQuitId() + 1 +
// position.
constexpr const char* kColourMenuName = "Colour range";
const std::vector<std::string>& ColourMenuLabels();
int ColourMenuId(size_t position);
// Sets both ranges of the entry; shows the angle colours unless the
// distance colours are shown. False for an id of no entry.
bool SelectColourMenu(int id);

const CMesh& ShownMesh();
const CMesh& ReferenceMesh();

// The shown mesh's content changed: colours are made again before the next
// frame.
void ColoursChanged();

// Draws the frame's mesh or meshes for a window of width x height: one view,
// or the two halves; a colour mode through the coloured arrays, with the
// colour bar in each view; the plain look through drawPlain(mesh, slot), slot
// 0 for the one view or the right half, 1 for the left. Leaves the viewport
// and projection those of the whole window.
void DrawStudyViews(int width, int height, void (*drawPlain)(const CMesh& mesh, int slot));

// A menu run's progress frame: the working copy alone, in the colour mode
// with its colour bar, its colours made again from the working copy as the
// run left it for each frame drawn (so once per frame, however many passes
// came between two frames), or through drawPlain(mesh, 0).
void DrawRunView(int width, int height, void (*drawPlain)(const CMesh& mesh, int slot));

// Text lines 6 and 7 of the status: the ground-truth measures, the colour
// mode and its range; an empty string where a line has nothing.
std::string MeasureStatusText();
std::string ColourStatusText();

// Frees the coloured arrays.
void FreeStudyArrays();

} // namespace viewer

#endif
