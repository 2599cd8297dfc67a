#include <cstdlib>
#include <iostream>

#include <GL/freeglut.h>

#include "app/MenuRun.h"
#include "app/Viewer.h"
#include "filters/Operations.h"
#include "measure/EdgeLength.h"

namespace viewer {
namespace {

struct Position {
    int x;
    int y;
};

// Shared with the button callback, which resets the drag start.
Position ptLastMousePosit = {0, 0};
Position ptCurrentMousePosit = {0, 0};

// The table numbers function keys as GLUT does.
static_assert(GLUT_KEY_F1 == 1 && GLUT_KEY_F12 == 12, "GLUT_KEY_Fn is n");

const float kAmplitudeStep = 0.001f;
const float kZoomStep = 1.0f;

void Quit()
{
    myRelease();
    std::exit(0);
}

} // namespace

OperationValues ViewerValues(const Operation& op)
{
    OperationValues values = DefaultValues(op);
    for (size_t i = 0; i < op.parameters.size(); ++i)
        if (op.parameters[i].viewerHeld) values[i].number = fBruit;
    return values;
}

void ApplyKeyOperation(const Operation& op)
{
    const OperationValues values = ViewerValues(op);
    ApplyOperation(&meshbruite, op, values, OperationPath::Fast, MeanEdgeLength);
    if (op.keyOnBothMeshes) ApplyOperation(&mesh, op, values, OperationPath::Fast, MeanEdgeLength);
    MeshChanged();
}

void GestionSourisBouton(int, int state, int x, int y)
{
    if (state == GLUT_DOWN) ptLastMousePosit = {x, y};
}

} // namespace viewer

using namespace viewer;

void GestionClavier(unsigned char key, int, int)
{
    if (RunPending()) {
        // The pass in progress has ended by the time a key is seen.
        if (key == 27) Quit();
        return;
    }
    switch (key) {
    case 27: Quit(); break;
    case ' ': bBruit = !bBruit; break;
    case '+': fBruit += kAmplitudeStep; break;
    case '-': fBruit -= kAmplitudeStep; break;
    case 'h':
        aide = !aide;
        AfficheAide();
        break;
    case 'i':
        meshbruite = mesh;
        MeshChanged();
        break;
    default:
        if (const Operation* op = OperationForCharacter(static_cast<char>(key))) {
            ApplyKeyOperation(*op);
            break;
        }
        std::cout << "touche '" << static_cast<char>(key) << "' non utilis\xE9" "e" << std::endl;
        return;  // nothing shown changes
    }
    RequestFrame();
}

void GestionClavierSpe(int key, int, int)
{
    if (RunPending()) return;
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
    case GLUT_KEY_UP: Zoom -= kZoomStep; break;
    case GLUT_KEY_DOWN: Zoom += kZoomStep; break;
    default: {
        const bool function = key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12;
        if (const Operation* op = function ? OperationForFunctionKey(key) : nullptr) {
            ApplyKeyOperation(*op);
            break;
        }
        std::cout << "touche sp\xE9" "ciale '" << key << "' non utilis\xE9" "e" << std::endl;
        return;
    }
    }
    RequestFrame();
}

void GestionSourisMouvement(int x, int y)
{
    ptCurrentMousePosit = {x, y};
    if (!RunPending()) {
        SpinX += static_cast<float>(ptCurrentMousePosit.x - ptLastMousePosit.x);
        SpinY += static_cast<float>(ptCurrentMousePosit.y - ptLastMousePosit.y);
        RequestFrame();
    }
    ptLastMousePosit = ptCurrentMousePosit;
}

void select(int id)
{
    if (id == MenuQuitId()) Quit();
    if (!StartRun(id)) return;
    // The passes run from the idle callback, one per turn of the main loop.
    if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(idle);
    RequestFrame();
}
