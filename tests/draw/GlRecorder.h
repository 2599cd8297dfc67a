#ifndef TORVANE_TESTS_DRAW_GLRECORDER_H
#define TORVANE_TESTS_DRAW_GLRECORDER_H

#include <ostream>
#include <string>
#include <vector>

// A recording stand-in for the OpenGL calls of the mesh drawing: the test
// executable defines them, so they take the place of the library's for the
// drawing code linked into it, and no context is needed. Immediate-mode
// vertices and array draws both come out as the corners the library would
// rasterise, each with the normal it would be lit with.
namespace glrec {

struct Corner {
    float nx, ny, nz;
    float x, y, z;
    bool operator==(const Corner& o) const;
};
void PrintTo(const Corner& c, std::ostream* os);

// Every corner drawn since Reset, in order.
extern std::vector<Corner> corners;
// One letter per call: B glBegin, E glEnd, N glNormal3f, V glVertex3f,
// + / - glEnable/DisableClientState, P a pointer, A glDrawArrays,
// I glDrawElements.
extern std::string calls;
// Faults seen: a primitive other than GL_TRIANGLES, an array draw without
// both arrays enabled, a vertex outside glBegin/glEnd.
extern std::vector<std::string> faults;
// Client arrays still enabled (vertex, normal).
extern bool vertexArrayOn, normalArrayOn;

// The state the drawing may ask for: culling (off after Reset), the cull
// mode, the front face, the viewport, the polygon mode of both faces, the
// sample buffers and both matrices (column-major, identity after Reset).
struct State {
    bool cullFace;
    int cullMode;
    int frontFace;
    int viewport[4];
    int polygonMode;
    int sampleBuffers;
    double modelview[16];
    double projection[16];
};
extern State state;

// Clears the recording and puts the state back as after start-up.
void Reset();

} // namespace glrec

#endif
