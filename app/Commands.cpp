#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <GL/freeglut.h>

#include "app/History.h"
#include "app/LongPass.h"
#include "app/MenuRun.h"
#include "app/PictureSave.h"
#include "app/StudyView.h"
#include "app/Undo.h"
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
const unsigned char kStopKey = 'x';
// GLUT reports the wheel as buttons 3 (towards the screen) and 4.
const int kWheelIn = 3;
const int kWheelOut = 4;

void Quit()
{
    // The pass thread must not outlive the meshes it works on.
    AbandonLongPass();
    myRelease();
    std::exit(0);
}

// The key pass on the pass thread (app/LongPass.h), and whether its state
// was kept for undo.
const Operation* gLongKeyOp = nullptr;
OperationValues gLongKeyValues;
bool gLongKeyKept = false;

void LongKeyPassDone(bool completed)
{
    if (completed) {
        if (gLongKeyKept) WorkingHistory().Add(HistoryLabel(*gLongKeyOp, gLongKeyValues), gLongKeyOp->inPasses);
    } else {
        std::cout << gLongKeyOp->progressName << " pass abandoned" << std::endl;
        // Nothing changed: the state kept before it goes too.
        if (gLongKeyKept) Undo(&meshbruite, &mesh);
    }
    MeshChanged();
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
    const std::string warning = LongPassWarning(op);
    if (!warning.empty()) {
        gLongKeyOp = &op;
        gLongKeyValues = values;
        gLongKeyKept = PushUndo(meshbruite, mesh, false);
        StartLongPass(op, values, std::string("Computing ") + op.progressName, warning, LongKeyPassDone);
        // Its end is seen from the idle callback.
        if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(idle);
        return;
    }
    // Only a working copy with arrays changes: the others have no history.
    if (PushUndo(meshbruite, mesh, op.keyOnBothMeshes)) WorkingHistory().Add(HistoryLabel(op, values), op.inPasses);
    ApplyOperation(&meshbruite, op, values, OperationPath::Fast, MeanEdgeLength);
    if (op.keyOnBothMeshes) ApplyOperation(&mesh, op, values, OperationPath::Fast, MeanEdgeLength);
    MeshChanged();
}

int helpPage = 0;
bool softLight = false;

void WheelZoom(bool in)
{
    if (!in) {
        Zoom = std::min(Zoom + kWheelStep, std::max(Zoom, kFarthestZoom));
        return;
    }
    if (Zoom > kNearestZoom) Zoom = std::max(Zoom - kWheelStep, kNearestZoom);
}

void GestionSourisBouton(int button, int state, int x, int y)
{
    if (state != GLUT_DOWN) return;
    if (button == kWheelIn || button == kWheelOut) {
        if (Busy()) return;
        WheelZoom(button == kWheelIn);
        RequestFrame();
        return;
    }
    ptLastMousePosit = {x, y};
}

} // namespace viewer

using namespace viewer;

void GestionClavier(unsigned char key, int, int)
{
    if (Busy()) {
        // The pass in progress has ended by the time a key is seen, unless
        // it runs on the pass thread: that pass is abandoned.
        if (key == 27) Quit();
        if (key == kStopKey && LongPassPending()) {
            StopLongPass();
        } else if (key == kStopKey) {
            StopRun();
            MeshChanged();
            RequestFrame();
        }
        return;
    }
    switch (key) {
    case 27: Quit(); break;
    case ' ': CycleShownMesh(); break;
    case 'c': CycleColourMode(); break;
    case 's': RequestPictureSave(); break;
    case 'v': sideBySide = !sideBySide; break;
    case '+': fBruit += kAmplitudeStep; break;
    case '-': fBruit -= kAmplitudeStep; break;
    case 'h':
        helpPage = (helpPage + 1) % 3;
        aide = helpPage != 0;
        AfficheAide();
        break;
    case 'i':
        if (PushUndo(meshbruite, mesh, false)) WorkingHistory().Clear();
        meshbruite = mesh;
        MeshChanged();
        break;
    case 'u':
        if (!Undo(&meshbruite, &mesh)) {
            std::cout << "rien \xE0 annuler" << std::endl;
            return;
        }
        MeshChanged();
        break;
    case 'e': softLight = !softLight; break;
    case kStopKey: return;  // no run to stop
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
    if (Busy()) return;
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
    if (!Busy()) {
        SpinX += static_cast<float>(ptCurrentMousePosit.x - ptLastMousePosit.x);
        SpinY += static_cast<float>(ptCurrentMousePosit.y - ptLastMousePosit.y);
        RequestFrame();
    }
    ptLastMousePosit = ptCurrentMousePosit;
}

void select(int id)
{
    if (id == MenuQuitId()) Quit();
    if (Busy()) return;
    if (SelectColourMenu(id)) {
        RequestFrame();
        return;
    }
    if (!StartRun(id)) return;
    // The passes run from the idle callback, one per turn of the main loop.
    if (glutGet(GLUT_INIT_STATE)) glutIdleFunc(idle);
    RequestFrame();
}
