/*
 * Turns keyboard, mouse and menu events into changes of the viewer's shared state and into filter
 * steps on meshbruite. Of the handlers only select draws, putting up a message before its passes;
 * the other changes show when a later frame reads the globals. Dragging is split over two handlers
 * that share the last position: a button press sets it and each motion event moves it on.
 */
#include <cstdlib>
#include <iostream>

#include <GL/glut.h>

#include "app/Viewer.h"
#include "mesh/MeshPipeline.h"

namespace {

struct Position {
    int x;
    int y;
};

// Shared with the button callback, which resets the drag start.
Position ptLastMousePosit = {0, 0};
Position ptCurrentMousePosit = {0, 0};

const float kAmplitudeStep = 0.001f;
const float kZoomStep = 1.0f;

struct MenuCommand {
    int id;
    const char* line;
    int passes;
    MeshStep filter;
};

const MenuCommand kMenuCommands[] = {
    {0, "Computing Median Filter (20 iterations)", 20, MeshStep::Median},
    {1, "Computing Median Filter with Weight (20 iterations)", 20, MeshStep::Weighted},
    {2, "Computing Median Filter (200 iterations)", 200, MeshStep::Median},
    {3, "Computing Median Filter with Weight (200 iterations)", 200, MeshStep::Weighted},
    {4, "Computing Laplacian Filter (20 iterations)", 20, MeshStep::Laplacian},
    {5, "Computing Laplacian Filter (200 iterations)", 200, MeshStep::Laplacian},
};

const int kMenuQuit = 6;

void Quit()
{
    // exit does not return, so the release has to come first, and select can call Quit without a
    // return after it.
    myRelease();
    std::exit(0);
}

} // namespace

void GestionClavier(unsigned char key, int, int)
{
    switch (key) {
    case 27: Quit(); break;
    case ' ': bBruit = !bBruit; break;
    case '+': fBruit += kAmplitudeStep; break;
    case '-': fBruit -= kAmplitudeStep; break;
    case 'b': ApplyMeshStep(&meshbruite, MeshStep::Noise, fBruit); break;
    case 'f': ApplyMeshStep(&meshbruite, MeshStep::Median); break;
    case 'h':
        aide = !aide;
        AfficheAide();
        break;
    case 'i': meshbruite = mesh; break;
    case 'l': ApplyMeshStep(&meshbruite, MeshStep::Laplacian, kLaplacianLambda); break;
    case 'w': ApplyMeshStep(&meshbruite, MeshStep::Weighted); break;
    default:
        // The literal is split after \xE9 because a hex escape takes in every hex digit that
        // follows, and the 'e' would become part of it.
        std::cout << "touche '" << static_cast<char>(key) << "' non utilis\xE9" "e" << std::endl;
        break;
    }
}

void GestionClavierSpe(int key, int, int)
{
    switch (key) {
    case GLUT_KEY_F1: bFlat = !bFlat; break;
    case GLUT_KEY_F2:
        culling = culling == GL_CCW ? GL_CW : GL_CCW;
        glFrontFace(culling);
        break;
    case GLUT_KEY_F3:
        mode = (mode + 1) % 3;
        glPolygonMode(GL_FRONT, mode == 0 ? GL_FILL : mode == 1 ? GL_LINE : GL_POINT);
        break;
    case GLUT_KEY_F4:
        // Unlike the other steps, this one goes to both meshes, so the original and the working
        // copy turn their normals together.
        ApplyMeshStep(&meshbruite, MeshStep::Flip);
        ApplyMeshStep(&mesh, MeshStep::Flip);
        break;
    case GLUT_KEY_F5: ApplyMeshStep(&meshbruite, MeshStep::Normalise); break;
    case GLUT_KEY_UP: Zoom -= kZoomStep; break;
    case GLUT_KEY_DOWN: Zoom += kZoomStep; break;
    default:
        std::cout << "touche sp\xE9" "ciale '" << key << "' non utilis\xE9" "e" << std::endl;
        break;
    }
}

void GestionSourisMouvement(int x, int y)
{
    ptCurrentMousePosit = {x, y};
    // The offset is taken from the last event, not from the press: a press at x 100 and motion to
    // 103 and 107 adds 3 and then 4 degrees.
    SpinX += static_cast<float>(ptCurrentMousePosit.x - ptLastMousePosit.x);
    SpinY += static_cast<float>(ptCurrentMousePosit.y - ptLastMousePosit.y);
    ptLastMousePosit = ptCurrentMousePosit;
}

void GestionSourisBouton(int, int state, int x, int y)
{
    if (state == GLUT_DOWN) ptLastMousePosit = {x, y};
}

void select(int id)
{
    if (id == kMenuQuit) Quit();
    for (const MenuCommand& c : kMenuCommands) {
        if (c.id != id) continue;
        // The passes below block the thread until they are done, so the message has to be swapped
        // onto the screen before they start.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Text(0.0f, 13.0f, c.line, GLUT_BITMAP_8_BY_13);
        glutSwapBuffers();
        for (int pass = 0; pass < c.passes; ++pass) ApplyMeshStep(&meshbruite, c.filter, kLaplacianLambda);
        return;
    }
}
