#ifndef TORVANE_APP_VIEWER_H
#define TORVANE_APP_VIEWER_H

#include <GL/gl.h>

#include "filters/Operations.h"
#include "mesh/MeshAdjacent.h"

// The viewer's state, shared by the program entry, the frame and the
// commands. Everything runs on the one GLUT thread. The window is redrawn on
// demand: every callback that changes what is shown requests one frame (when
// a GLUT window exists; the in-process tests run them without one).

extern bool bBruit;       // true draws meshbruite, false draws mesh
extern float fBruit;      // noise amplitude of key 'b', from kNoiseAmplitude
extern GLenum culling;    // front-face winding given to glFrontFace
extern float width;       // window size in pixels
extern float height;
extern float Zoom;        // distance from the eye to the model's centre
extern CMeshAdjacent mesh;        // the mesh as loaded and prepared
extern CMeshAdjacent meshbruite;  // the working copy
extern bool bFlat;        // true lights with face normals
extern bool aide;         // help lines shown in the window
extern int mode;          // polygon mode: 0 filled, 1 lines, 2 points
extern float SpinX;       // rotation about X, in degrees
extern float SpinY;       // rotation about Y, in degrees

// Loads the file into mesh, normalises it to radius 1, recomputes its normals
// and makes meshbruite its deep copy. Makes no OpenGL or GLUT call. A file the
// reader cannot read ends the process with status 1.
void myCreate(const char* path);
// Releases both meshes, mesh first, and the drawing arrays. Safe to repeat.
void myRelease();

// Frame: draws the chosen mesh and the status (and help) lines, or, while a
// menu run is pending, the working copy and the run's progress line; then
// swaps the buffers. Needs the window's GL context.
void myDisplay();
// One line of white bitmap text with its baseline at (x, y) window pixels,
// y counted downward from the top. Each byte goes out as 0..255, so Latin-1
// letters show. Lighting is restored as it was; the projection is restored
// and the matrix mode is left at GL_PROJECTION.
void Text(float x, float y, const char* text, void* font);
// Writes the console help to standard output. Makes no GL call.
void AfficheAide();

// Character keys. Space, '+', '-', 'h', 'i', 'u' (undo, app/Undo.h), 'e'
// (the lighting look) and 'x' are the viewer's own; a key of the operations
// table (filters/Operations.h) applies its operation (ApplyKeyOperation); any
// other key prints that it is unassigned. None makes an OpenGL call; Escape
// releases and exits 0. 'h' steps the window's help: first page, second
// page, none; each press prints the console help. While a menu run is
// pending only Escape (it quits between two passes) and 'x' (it stops the
// run, keeping the passes made) act; 'x' does nothing otherwise.
void GestionClavier(unsigned char key, int x, int y);
// Special keys. F2 and F3 set the GL state at once (they need a context);
// F1, Up, Down and the function keys of the operations table (F4, F5) only
// change the state and the meshes. Ignored while a menu run is pending.
void GestionClavierSpe(int key, int x, int y);
// Mouse motion with a button held: one pixel of motion is one degree,
// horizontal into SpinX and vertical into SpinY. While a menu run is pending
// the model does not turn.
void GestionSourisMouvement(int x, int y);
// The id of a run entry of the menu (its position in OperationMenu()) starts
// the run of its 20 or 200 passes, made one per idle turn with a progress
// frame after each; viewer::MenuQuitId() releases and exits 0; any other id,
// and any entry but Quitter while a run is pending, does nothing.
void select(int id);

// Fixed rendering state, camera and light; needs the window's GL context.
void myInitGL();
// Viewport and perspective for the new size. A height of 0 (a minimised
// window) is ignored: size, viewport and projection stay as they were.
void Reshape(int w, int h);
// The GLUT idle callback: one pass of the pending menu run, or, with no run
// pending, unregisters itself so that the main loop sleeps until an event.
void idle();

// What the viewer has beyond the names above.
namespace viewer {

// Mouse button: a press makes its position the last drag position, so the
// drag that follows starts without a jump. The wheel (buttons 3 and 4) zooms
// by WheelZoom; ignored while a menu run is pending.
void GestionSourisBouton(int button, int state, int x, int y);

// One wheel step nearer (in) or farther: Zoom moves by kWheelStep, a quarter
// of an Up or Down press, and never below kNearestZoom, where the near plane
// (0.1 from the eye) would reach the unit sphere that holds the loaded
// model, nor beyond kFarthestZoom, where the far plane (100) would. A step in
// from a Zoom already below kNearestZoom (after Up) leaves it there.
constexpr float kWheelStep = 0.25f;
constexpr float kNearestZoom = 1.125f;
constexpr float kFarthestZoom = 98.0f;
void WheelZoom(bool in);

// The window's help: 0 none, 1 the first page (the console help's lines that
// the status lines do not name), 2 the second (the keys beyond them).
// aide is helpPage != 0.
extern int helpPage;

// The lighting look: false the light of myInitGL, whose highlights reach
// white; true one that stays below it (SceneLightLook, draw/SceneDraw.h).
extern bool softLight;

// True draws every frame through CMesh::Display instead of the arrays: the
// reference picture, for comparing both paths.
extern bool referenceDraw;

// Requests one frame when a GLUT window exists; otherwise does nothing.
void RequestFrame();
// The shown mesh's content changed: the arrays are built again before the
// next frame. (A change of the normal mode or of the shown mesh is seen by
// the frame itself.)
void MeshChanged();
// Frees the drawing arrays.
void FreeArrays();

// The values the viewer's keys and menu pass to op: its defaults, and the
// noise amplitude fBruit for the parameter the viewer holds.
OperationValues ViewerValues(const Operation& op);
// What op's key does: one application with ViewerValues to the working copy
// (and to the loaded mesh for keyOnBothMeshes), on the fast path; the arrays
// are then built again.
void ApplyKeyOperation(const Operation& op);
// The second part of torvane --help: the table's operations with a key that
// the console help does not name, one line each, under a heading.
void PrintOtherOperations();
// The third part: the viewer's keys and buttons beyond the console help, one
// line each, under a heading; the window's second help page shows them too.
void PrintOtherKeys();

} // namespace viewer

#endif
