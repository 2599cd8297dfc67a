#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <GL/glut.h>

#include "app/History.h"
#include "app/LongPass.h"
#include "app/GroundTruthView.h"
#include "app/MenuRun.h"
#include "app/PictureSave.h"
#include "app/StudyView.h"
#include "app/Viewer.h"
#include "draw/MeshArrays.h"
#include "draw/SceneDraw.h"
#include "filters/Operations.h"

namespace viewer {

bool referenceDraw = false;

namespace {

// The console help in its order: the viewer's own commands, and the keys of
// operations by their name in the table (filters/Operations.h), which gives
// their line. The window shows the same lines but for the five commands that
// its status lines already name.
struct HelpLine {
    const char* text;       // the viewer's own command, or nullptr
    const char* operation;  // else the operation whose KeyLine this is
    bool inWindow;
};

const HelpLine kHelp[] = {
    {"'h' : afficher l'aide", nullptr, false},
    {"'i' : re-initialiser", nullptr, true},
    {nullptr, "noise", false},
    {nullptr, "median", true},
    {nullptr, "weighted", true},
    {nullptr, "laplacian", true},
    {"'F1' : illumination Gouraud/Flat", nullptr, true},
    {"'F2' : culling CCW/CW", nullptr, true},
    {"'F3' : mode solide/ligne/point", nullptr, true},
    {nullptr, "flip", true},
    {nullptr, "normalise", true},
    {"'souris' : rotations", nullptr, true},
    {"'haut' : zoomer", nullptr, true},
    {"'bas' : d\xE9zoomer", nullptr, true},
    {"'+' : augmenter l'amplitude du bruit", nullptr, false},
    {"'-' : diminuer l'amplitude du bruit", nullptr, false},
    {"'ESPACE' : afficher le model bruit\xE9/non-bruit\xE9", nullptr, false},
    {"'clique droit' options suppl\xE9mentaires", nullptr, true},
    {"'ESC' : sortir du programme", nullptr, true},
};

// The keys and buttons beyond the console help: torvane --help lists them
// after the other operations, and the window's second help page shows them
// after the other operations' keys.
const char* const kOtherKeys[] = {
    "'u' : annuler la derni\xE8re op\xE9ration",
    "'x' : arr\xEAter le calcul en cours (les passes faites restent)",
    "'e' : \xE9" "clairage sans saturation/standard",
    "'molette' : zoomer/d\xE9zoomer par petits pas",
    "'c' : couleurs : erreur des normales/distance/couleurs du fichier/aucune",
    "'s' : enregistrer l'image de la fen\xEAtre (torvane-0001.png, ...)",
    "'v' : r\xE9" "f\xE9rence et model filtr\xE9 c\xF4te \xE0 c\xF4te",
};

// "'f' : filtrer le model 'MEDIAN'".
std::string KeyLine(const Operation& op)
{
    return "'" + op.key.Name() + "' : " + ExpandText(op.viewerHelp, op, op.FlagValue(), "");
}

struct ShownLine {
    std::string text;
    bool inWindow;
};

const std::vector<ShownLine>& HelpLines()
{
    static const std::vector<ShownLine> lines = [] {
        std::vector<ShownLine> out;
        for (const HelpLine& help : kHelp) {
            const Operation* op = help.operation ? FindOperation(help.operation) : nullptr;
            out.push_back({op ? KeyLine(*op) : std::string(help.text ? help.text : ""), help.inWindow});
        }
        return out;
    }();
    return lines;
}

const float kLine = 13.0f;
// The status text's first free line with the help off: what has been done
// to the working copy.
const int kHistoryLine = 5;
const char kHistoryHead[] = "History : ";
const char kStopLine[] = "'x' : abandonner ce calcul (l'objet reste tel quel)";

// The table's operations with a key the console help does not name.
std::vector<std::string> OtherOperationLines()
{
    std::vector<std::string> out;
    for (const Operation& op : Operations()) {
        if (!op.key.Assigned()) continue;
        bool named = false;
        for (const HelpLine& help : kHelp) named = named || (help.operation && help.operation == std::string(op.name));
        if (!named) out.push_back(KeyLine(op));
    }
    return out;
}

// The arrays of the mesh last drawn, in the normal mode it was drawn with:
// slot 0 for the one view or the right half, 1 for the left half.
MeshArrays gArrays[2];
const CMesh* gArraysOf[2] = {nullptr, nullptr};
bool gArraysStale[2] = {true, true};

void DrawModel(const CMesh& shown, int slot)
{
    const ScenePose pose{Zoom, SpinX, SpinY};
    SceneLightLook(softLight ? LightLook::Soft : LightLook::Standard);
    if (referenceDraw) {
        SceneDrawModel(shown, bFlat, pose);
        return;
    }
    MeshArrays& arrays = gArrays[slot];
    if (gArraysStale[slot] || gArraysOf[slot] != &shown || arrays.FaceNormals() != bFlat) {
        arrays.Build(shown, bFlat);
        gArraysOf[slot] = &shown;
        gArraysStale[slot] = false;
    }
    SceneDrawModel(shown, arrays, pose);
}

} // namespace

void MeshChanged()
{
    gArraysStale[0] = gArraysStale[1] = true;
    ColoursChanged();
    MeasureWorking();
}

void FreeArrays()
{
    for (int slot = 0; slot < 2; ++slot) {
        gArrays[slot].Clear();
        gArraysStale[slot] = true;
    }
    FreeStudyArrays();
}

} // namespace viewer

using namespace viewer;

void Text(float x, float y, const char* text, void* font)
{
    // With lighting on, the text colour would come from the light and the material instead of
    // glColor4f.
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lit) glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, width, height, 0.0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The raster position takes the current colour with it, so glColor4f has to come first.
    glRasterPos2f(x, y);
    for (const char* c = text; *c != '\0'; ++c)
        glutBitmapCharacter(font, static_cast<unsigned char>(*c));
    glPopMatrix();
    if (lit) glEnable(GL_LIGHTING);
}

void myDisplay()
{
    void* font = GLUT_BITMAP_8_BY_13;
    if (LongPassPending()) {
        // The pass thread is writing the working copy: nothing of it is
        // drawn, only what runs and what it is estimated to cost.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Text(0.0f, kLine, LongPassTitle().c_str(), font);
        const std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(width / 8.0f));
        const std::string& warning = LongPassWarningLine();
        int k = 2;
        for (std::size_t at = 0; at < warning.size() && k <= 6; at += columns, ++k)
            Text(0.0f, kLine * static_cast<float>(k), warning.substr(at, columns).c_str(), font);
        Text(0.0f, kLine * static_cast<float>(k), kStopLine, font);
        glutSwapBuffers();
        return;
    }
    if (RunPending()) {
        // The working copy as the run has made it so far, in the colour mode
        // shown, how far it is and how it measures.
        DrawRunView(static_cast<int>(width), static_cast<int>(height), DrawModel);
        Text(0.0f, kLine, RunProgressLine().c_str(), font);
        const std::string measures = MeasureStatusText(), colours = ColourStatusText();
        if (!measures.empty()) Text(0.0f, kLine * 6, measures.c_str(), font);
        if (!colours.empty()) Text(0.0f, kLine * 7, colours.c_str(), font);
        glutSwapBuffers();
        return;
    }
    DrawStudyViews(static_cast<int>(width), static_cast<int>(height), DrawModel);

    // A name of up to 255 characters and two counts fit with room to spare.
    char line[512];
    std::snprintf(line, sizeof line, "Mesh : %s, polygons : %d, vertex : %d",
                  meshbruite.GetName(), meshbruite.GetIndexCount(), meshbruite.GetVertexCount());
    Text(0.0f, kLine * 1, line, font);
    Text(0.0f, kLine * 2,
         bBruit            ? "Display : filtered mesh ('space')"
         : showGroundTruth ? "Display : ground truth ('space')"
                           : "Display : original mesh ('space')",
         font);
    std::snprintf(line, sizeof line, "Power of noise : %0.3f ('+'/'-') and 'b' to noise the mesh",
                  static_cast<double>(fBruit));
    Text(0.0f, kLine * 3, line, font);
    Text(0.0f, kLine * 4, "'h' display help", font);
    if (helpPage == 1) {
        int k = 5;
        for (const ShownLine& help : HelpLines())
            if (help.inWindow) Text(0.0f, kLine * static_cast<float>(k++), help.text.c_str(), font);
    } else if (helpPage == 2) {
        int k = 5;
        for (const std::string& help : OtherOperationLines())
            Text(0.0f, kLine * static_cast<float>(k++), help.c_str(), font);
        for (const char* help : kOtherKeys) Text(0.0f, kLine * static_cast<float>(k++), help, font);
    } else if (!WorkingHistory().Empty()) {
        const std::size_t columns = static_cast<std::size_t>(width / 8.0f);
        const std::size_t head = sizeof kHistoryHead - 1;
        if (columns > head) {
            const std::string text = kHistoryHead + WorkingHistory().Fitted(columns - head);
            Text(0.0f, kLine * kHistoryLine, text.c_str(), font);
        }
    }
    if (helpPage == 0) {
        // Lines 6 and 7, in the top 100 pixels with the others.
        const std::string measures = MeasureStatusText(), colours = ColourStatusText();
        if (!measures.empty()) Text(0.0f, kLine * 6, measures.c_str(), font);
        if (!colours.empty()) Text(0.0f, kLine * 7, colours.c_str(), font);
    }
    SavePictureIfRequested(static_cast<int>(width), static_cast<int>(height));
    glutSwapBuffers();
}

void AfficheAide()
{
    std::cout << std::endl;
    std::cout << "AIDE" << std::endl;
    for (const ShownLine& help : HelpLines()) std::cout << help.text << std::endl;
    std::cout << std::endl;
}

namespace viewer {

void PrintOtherOperations()
{
    std::cout << "AUTRES OP\xC9RATIONS" << std::endl;
    for (const std::string& line : OtherOperationLines()) std::cout << line << std::endl;
    std::cout << std::endl;
}

void PrintOtherKeys()
{
    std::cout << "AUTRES TOUCHES" << std::endl;
    for (const char* line : kOtherKeys) std::cout << line << std::endl;
    std::cout << std::endl;
}

} // namespace viewer
