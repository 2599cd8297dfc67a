#include <cstdio>
#include <iostream>

#include <GL/glu.h>
#include <GL/glut.h>

#include "app/Viewer.h"

namespace {

const char* const kWindowHelp[] = {
    "'i' : re-initialiser",
    "'f' : filtrer le model 'MEDIAN'",
    "'w' : filtrer le model 'MEDIAN' avec poids",
    "'l' : filtrer le model 'LAPLACIAN'",
    "'F1' : illumination Gouraud/Flat",
    "'F2' : culling CCW/CW",
    "'F3' : mode solide/ligne/point",
    "'F4' : flip normales",
    "'F5' : Normaliser (Rayon = 1)",
    "'souris' : rotations",
    "'haut' : zoomer",
    "'bas' : d\xE9zoomer",
    "'clique droit' options suppl\xE9mentaires",
    "'ESC' : sortir du programme",
};

const char* const kConsoleHelp[] = {
    "'h' : afficher l'aide",
    "'i' : re-initialiser",
    "'b' : bruiter le model",
    "'f' : filtrer le model 'MEDIAN'",
    "'w' : filtrer le model 'MEDIAN' avec poids",
    "'l' : filtrer le model 'LAPLACIAN'",
    "'F1' : illumination Gouraud/Flat",
    "'F2' : culling CCW/CW",
    "'F3' : mode solide/ligne/point",
    "'F4' : flip normales",
    "'F5' : Normaliser (Rayon = 1)",
    "'souris' : rotations",
    "'haut' : zoomer",
    "'bas' : d\xE9zoomer",
    "'+' : augmenter l'amplitude du bruit",
    "'-' : diminuer l'amplitude du bruit",
    "'ESPACE' : afficher le model bruit\xE9/non-bruit\xE9",
    "'clique droit' options suppl\xE9mentaires",
    "'ESC' : sortir du programme",
};

const float kLine = 13.0f;

} // namespace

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
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, Zoom);
    glRotatef(SpinX, 1.0f, 0.0f, 0.0f);
    glRotatef(SpinY, 0.0f, 1.0f, 0.0f);

    const GLfloat ambient[] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 25.0f);

    if (bBruit) meshbruite.Display(bFlat);
    else mesh.Display(bFlat);
    glPopMatrix();

    // A name of up to 255 characters and two counts fit with room to spare.
    char line[512];
    void* font = GLUT_BITMAP_8_BY_13;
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
        for (const char* help : kWindowHelp) Text(0.0f, kLine * static_cast<float>(k++), help, font);
    }
    glutSwapBuffers();
}

void AfficheAide()
{
    std::cout << std::endl;
    std::cout << "AIDE" << std::endl;
    for (const char* help : kConsoleHelp) std::cout << help << std::endl;
    std::cout << std::endl;
}
