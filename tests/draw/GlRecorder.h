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
// The colour of each array corner drawn with the colour array enabled
// (red, green, blue, alpha), in order; nothing for corners without it.
struct Colour {
    unsigned char rgba[4];
    bool operator==(const Colour& o) const;
};
void PrintTo(const Colour& c, std::ostream* os);
extern std::vector<Colour> colours;
// One letter per call: B glBegin, E glEnd, N glNormal3f, V glVertex3f,
// + / - glEnable/DisableClientState, P a pointer, A glDrawArrays,
// I glDrawElements.
extern std::string calls;
// Faults seen: a primitive other than GL_TRIANGLES, an array draw without
// both arrays enabled, a vertex outside glBegin/glEnd, an array draw with
// colours but without GL_COLOR_MATERIAL (the colours would not light).
extern std::vector<std::string> faults;
// Client arrays still enabled (vertex, normal, colour), and
// GL_COLOR_MATERIAL left on.
extern bool vertexArrayOn, normalArrayOn, colourArrayOn, colourMaterialOn;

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
