/*
 * Draws a frame and the help. myDisplay has the model drawn first, then lays the status lines and,
 * when aide is set, the help lines over it through Text, and swaps the buffers last. The window
 * and the console read the same help table, so an entry added to kHelp reaches the console at once
 * and the window if its flag is set.
 */
#include <cstdio>
#include <iostream>

#include <GL/glu.h>
#include <GL/glut.h>

#include "app/Viewer.h"
#include "draw/SceneDraw.h"

namespace {

// The console help in its order. The window shows the same lines but for the
// five commands that its status lines already name.
struct HelpLine {
    const char* text;
    bool inWindow;
};

const HelpLine kHelp[] = {
    {"'h' : afficher l'aide", false},
    {"'i' : re-initialiser", true},
    {"'b' : bruiter le model", false},
    {"'f' : filtrer le model 'MEDIAN'", true},
    {"'w' : filtrer le model 'MEDIAN' avec poids", true},
    {"'l' : filtrer le model 'LAPLACIAN'", true},
    {"'F1' : illumination Gouraud/Flat", true},
    {"'F2' : culling CCW/CW", true},
    {"'F3' : mode solide/ligne/point", true},
    {"'F4' : flip normales", true},
    {"'F5' : Normaliser (Rayon = 1)", true},
    {"'souris' : rotations", true},
    {"'haut' : zoomer", true},
    {"'bas' : d\xE9zoomer", true},
    {"'+' : augmenter l'amplitude du bruit", false},
    {"'-' : diminuer l'amplitude du bruit", false},
    {"'ESPACE' : afficher le model bruit\xE9/non-bruit\xE9", false},
    {"'clique droit' options suppl\xE9mentaires", true},
    {"'ESC' : sortir du programme", true},
};

const float kLine = 13.0f;

} // namespace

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
    SceneDrawModel(bBruit ? meshbruite : mesh, bFlat, ScenePose{Zoom, SpinX, SpinY});

    // A name of up to 255 characters and two counts fit with room to spare.
    char line[512];
    void* font = GLUT_BITMAP_8_BY_13;
    // The name and the counts are those of the working copy, also while the original is shown.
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
        // Rows 1 to 4 hold the status, so the help starts at row 5, y = 65. k moves on only for
        // lines that are shown, so skipped entries leave no gap.
        int k = 5;
        for (const HelpLine& help : kHelp)
            if (help.inWindow) Text(0.0f, kLine * static_cast<float>(k++), help.text, font);
    }
    glutSwapBuffers();
}

void AfficheAide()
{
    std::cout << std::endl;
    std::cout << "AIDE" << std::endl;
    for (const HelpLine& help : kHelp) std::cout << help.text << std::endl;
    std::cout << std::endl;
}
