#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <GL/glu.h>
#include <GL/glut.h>

#include "app/MenuRun.h"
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

// The arrays of the mesh last drawn, in the normal mode it was drawn with.
MeshArrays gArrays;
const CMesh* gArraysOf = nullptr;
bool gArraysStale = true;

void DrawModel(const CMesh& shown)
{
    const ScenePose pose{Zoom, SpinX, SpinY};
    if (referenceDraw) {
        SceneDrawModel(shown, bFlat, pose);
        return;
    }
    if (gArraysStale || gArraysOf != &shown || gArrays.FaceNormals() != bFlat) {
        gArrays.Build(shown, bFlat);
        gArraysOf = &shown;
        gArraysStale = false;
    }
    SceneDrawModel(shown, gArrays, pose);
}

} // namespace

void MeshChanged()
{
    gArraysStale = true;
}

void FreeArrays()
{
    gArrays.Clear();
    gArraysStale = true;
}

} // namespace viewer

using namespace viewer;

void Text(float x, float y, const char* text, void* font)
{
    const bool lit = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lit) glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, width, height, 0.0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glRasterPos2f(x, y);
    for (const char* c = text; *c != '\0'; ++c)
        glutBitmapCharacter(font, static_cast<unsigned char>(*c));
    glPopMatrix();
    if (lit) glEnable(GL_LIGHTING);
}

void myDisplay()
{
    void* font = GLUT_BITMAP_8_BY_13;
    if (RunPending()) {
        // The working copy as the run has made it so far, and how far it is.
        DrawModel(meshbruite);
        Text(0.0f, kLine, RunProgressLine().c_str(), font);
        glutSwapBuffers();
        return;
    }
    DrawModel(bBruit ? meshbruite : mesh);

    // A name of up to 255 characters and two counts fit with room to spare.
    char line[512];
    std::snprintf(line, sizeof line, "Mesh : %s, polygons : %d, vertex : %d",
                  meshbruite.GetName(), meshbruite.GetIndexCount(), meshbruite.GetVertexCount());
    Text(0.0f, kLine * 1, line, font);
    Text(0.0f, kLine * 2,
         bBruit ? "Display : filtered mesh ('space')" : "Display : original mesh ('space')", font);
    std::snprintf(line, sizeof line, "Power of noise : %0.3f ('+'/'-') and 'b' to noise the mesh",
                  static_cast<double>(fBruit));
    Text(0.0f, kLine * 3, line, font);
    Text(0.0f, kLine * 4, "'h' display help", font);
    if (aide) {
        int k = 5;
        for (const ShownLine& help : HelpLines())
            if (help.inWindow) Text(0.0f, kLine * static_cast<float>(k++), help.text.c_str(), font);
    }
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
    for (const Operation& op : Operations()) {
        if (!op.key.Assigned()) continue;
        bool named = false;
        for (const HelpLine& help : kHelp) named = named || (help.operation && help.operation == std::string(op.name));
        if (!named) std::cout << KeyLine(op) << std::endl;
    }
    std::cout << std::endl;
}

} // namespace viewer
