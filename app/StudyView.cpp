/*
 * Chooses which mesh or meshes a frame shows and draws them plain or coloured, with a colour bar.
 * The handlers of keys and menu entries only change the mode, the ranges and the mesh shown; the
 * next frame's DrawStudyViews or DrawRunView then hands each view to DrawView, which builds a
 * slot's coloured arrays again only when something they were made from differs. ColoursChanged
 * tells it of content changed in place, which a mesh's address does not show.
 */
#include "app/StudyView.h"

#include <cstdio>

#include "app/GroundTruthView.h"
#include "app/MenuRun.h"
#include "app/Viewer.h"
#include "draw/ColourBar.h"
#include "draw/ColouredArrays.h"
#include "draw/SceneDraw.h"

namespace viewer {

ColourMode colourMode = ColourMode::Plain;
bool sideBySide = false;
bool showGroundTruth = false;

namespace {

float gAngleRange = DefaultColourRange(ColourMode::Angle);
float gDistanceRange = DefaultColourRange(ColourMode::Distance);

// The coloured arrays of one view, and what they were made from.
struct ColouredView {
    ColouredArrays arrays;
    // Only compared with the shown mesh's address, never read through; null forces a build at the
    // next coloured draw.
    const CMesh* of = nullptr;
    ColourMode mode = ColourMode::Plain;
    float range = 0.0f;
    bool flat = false;
    unsigned version = 0;
    unsigned measure = 0;
};

ColouredView gViews[2];
unsigned gVersion = 1;  // counts ColoursChanged

// The errors of a mesh shown against the reference.
ErrorValues ErrorsOf(const CMesh& shown)
{
    // The ground truth is measured against itself here, as the errors looked up below are those of
    // the working copy and the original.
    if (&shown == &GroundTruthShown()) return ErrorsAgainstMesh(shown, shown);
    if (HasGroundTruth()) {
        const ErrorValues* e = &shown == &meshbruite ? WorkingGroundTruthErrors() : OriginalGroundTruthErrors();
        return e ? *e : ErrorValues();
    }
    return ErrorsAgainstMesh(shown, mesh);
}

void DrawView(const CMesh& shown, int slot, int width, int height, void (*drawPlain)(const CMesh&, int))
{
    // The plain look leaves the coloured arrays alone, so going back to a colour mode with nothing
    // changed needs no build.
    if (colourMode == ColourMode::Plain) {
        drawPlain(shown, slot);
        return;
    }
    ColouredView& v = gViews[slot];
    const float range = ColourRange(colourMode);
    // Every input of the build is compared, and the two counters only for being different: ten
    // changes between two frames cost one build. A new input of Build needs its own field here, or
    // old colours stay on screen.
    if (v.of != &shown || v.mode != colourMode || v.range != range || v.flat != bFlat || v.version != gVersion ||
        v.measure != MeasureSerial()) {
        v.arrays.Build(shown, bFlat, ColoursFor(colourMode, shown, ErrorsOf(shown), range));
        v.of = &shown;
        v.mode = colourMode;
        v.range = range;
        v.flat = bFlat;
        v.version = gVersion;
        v.measure = MeasureSerial();
    }
    SceneDrawColoured(v.arrays, ScenePose{Zoom, SpinX, SpinY});
    SceneDrawColourBar(MakeColourBar(colourMode, range, width, height), width, height);
}

} // namespace

float ColourRange(ColourMode mode)
{
    // The modes that show no error have no range and get 0.
    return mode == ColourMode::Angle ? gAngleRange : mode == ColourMode::Distance ? gDistanceRange : 0.0f;
}

void CycleColourMode()
{
    colourMode = NextColourMode(colourMode, HasPointColours(mesh));
}

void CycleShownMesh()
{
    // With a ground truth the turn is working copy, original, ground truth, working copy; without
    // one it alternates between the first two. Leaving the working copy clears showGroundTruth, so
    // the original comes first.
    if (bBruit) {
        bBruit = false;
        showGroundTruth = false;
    } else if (HasGroundTruth() && !showGroundTruth) {
        showGroundTruth = true;
    } else {
        bBruit = true;
        showGroundTruth = false;
    }
}

const std::vector<std::string>& ColourMenuLabels()
{
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        const std::vector<float>& angles = ColourRanges(ColourMode::Angle);
        const std::vector<float>& distances = ColourRanges(ColourMode::Distance);
        // One index serves both tables, so there must be at least as many distance ranges as angle
        // ranges.
        for (size_t k = 0; k < angles.size(); ++k) {
            char label[64];
            std::snprintf(label, sizeof label, "%g degrees, %g l_e", static_cast<double>(angles[k]),
                          static_cast<double>(distances[k]));
            out.push_back(label);
        }
        return out;
    }();
    return labels;
}

int ColourMenuId(size_t position)
{
    return MenuQuitId() + 1 + static_cast<int>(position);
}

bool SelectColourMenu(int id)
{
    // If MenuQuitId() is 12, the entries start at 13: id 15 is position 2, and id 12 gives -1,
    // which is no entry.
    const int position = id - ColourMenuId(0);
    if (position < 0 || position >= static_cast<int>(ColourMenuLabels().size())) return false;
    gAngleRange = ColourRanges(ColourMode::Angle)[static_cast<size_t>(position)];
    gDistanceRange = ColourRanges(ColourMode::Distance)[static_cast<size_t>(position)];
    if (colourMode != ColourMode::Distance) colourMode = ColourMode::Angle;
    return true;
}

const CMesh& ShownMesh()
{
    if (bBruit) return meshbruite;
    return showGroundTruth && HasGroundTruth() ? GroundTruthShown() : mesh;
}

const CMesh& ReferenceMesh()
{
    return HasGroundTruth() ? GroundTruthShown() : mesh;
}

void ColoursChanged()
{
    ++gVersion;
}

void DrawStudyViews(int width, int height, void (*drawPlain)(const CMesh&, int))
{
    if (!sideBySide) {
        DrawView(ShownMesh(), 0, width, height, drawPlain);
        return;
    }
    // Both halves are drawn at the left edge, the right one first and then
    // moved: the same pixels as a window of a half's size.
    const int left = width / 2, right = width - left;
    // Width 801 gives halves of 400 and 401 columns. The right one is drawn at column 0 and copied
    // to column 400 before the left one is drawn over its first place; in the other order the left
    // half would be lost.
    SceneViewAt(0, right, height);
    // Slot 0 also serves the single view, so switching between one view and two while the working
    // copy is shown reuses its arrays.
    DrawView(meshbruite, 0, right, height, drawPlain);
    SceneCopyColumns(right, height, left, width);
    SceneViewAt(0, left, height);
    DrawView(ReferenceMesh(), 1, left, height, drawPlain);
    SceneWhole(static_cast<float>(width), static_cast<float>(height));
}

void DrawRunView(int width, int height, void (*drawPlain)(const CMesh&, int))
{
    // Comes before the drawing, so that the frame's time includes making the colours again.
    NoteRunFrame();
    DrawView(meshbruite, 0, width, height, drawPlain);
}

std::string MeasureStatusText()
{
    return MeasureStatusLine();
}

std::string ColourStatusText()
{
    switch (colourMode) {
    case ColourMode::Plain: return "";
    case ColourMode::Angle:
        return "Colours : normal error, 0 to " + RangeLabel(colourMode, gAngleRange) + " ('c', menu)";
    case ColourMode::Distance:
        return std::string("Colours : distance to the ") + (HasGroundTruth() ? "ground truth" : "original") +
               ", 0 to " + RangeLabel(colourMode, gDistanceRange) + " ('c', menu)";
    case ColourMode::File: return "Colours : the file's own ('c')";
    }
    return "";
}

void FreeStudyArrays()
{
    for (ColouredView& v : gViews) {
        v.arrays.Clear();
        // With the arrays cleared but this address kept, DrawView could find nothing changed and
        // draw empty arrays.
        v.of = nullptr;
    }
}

} // namespace viewer
