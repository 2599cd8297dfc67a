/*
 * Defines the OpenGL functions that the drawing code calls and keeps what they are given in plain
 * vectors. Immediate-mode vertices take the current normal, while array draws go through
 * ArrayCorner, which reads the caller's memory through the pointers set earlier. Wrong use adds a
 * message to faults and does not stop the run. Queries are answered from state, which a test fills
 * in after Reset and before the draw. All of this is global and unlocked, so the calls must come
 * from one thread at a time.
 */
#include "tests/draw/GlRecorder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>

namespace glrec {

std::vector<Corner> corners;
std::vector<Colour> colours;
std::string calls;
std::vector<std::string> faults;
// Changed only by the enable and disable calls below. Reset leaves them alone, so an array left
// enabled stays so for the next draw.
bool vertexArrayOn = false, normalArrayOn = false, colourArrayOn = false, colourMaterialOn = false;
State state;

bool Corner::operator==(const Corner& o) const
{
    // Exact comparison without tolerance: a NaN makes a corner unequal even to itself, while 0 and
    // -0 are equal.
    return nx == o.nx && ny == o.ny && nz == o.nz && x == o.x && y == o.y && z == o.z;
}

void PrintTo(const Corner& c, std::ostream* os)
{
    *os << "(" << c.x << ", " << c.y << ", " << c.z << " | " << c.nx << ", " << c.ny << ", " << c.nz << ")";
}

bool Colour::operator==(const Colour& o) const
{
    return std::equal(rgba, rgba + 4, o.rgba);
}

void PrintTo(const Colour& c, std::ostream* os)
{
    *os << "rgba(" << int(c.rgba[0]) << ", " << int(c.rgba[1]) << ", " << int(c.rgba[2]) << ", " << int(c.rgba[3])
        << ")";
}

namespace {

bool gInside = false;
const unsigned char* gColourBase = nullptr;
GLsizei gColourStride = 0;
float gNormal[3] = {0, 0, 1};
// Byte pointers, because OpenGL gives strides in bytes.
const char* gVertexBase = nullptr;
const char* gNormalBase = nullptr;
GLsizei gVertexStride = 0, gNormalStride = 0;

void Triangles(GLenum mode, const char* call)
{
    if (mode != GL_TRIANGLES) faults.push_back(std::string(call) + ": not GL_TRIANGLES");
}

// Records element i of the enabled arrays. With a stride of 24, element 2 starts at byte 48; with
// a stride of 0 it starts at byte 24, after two packed triples of floats.
void ArrayCorner(std::size_t i)
{
    if (!vertexArrayOn || !normalArrayOn || !gVertexBase || !gNormalBase) {
        faults.push_back("array draw without both arrays");
        return;
    }
    // A stride of 0 means tightly packed.
    const float* v = reinterpret_cast<const float*>(gVertexBase + i * (gVertexStride ? gVertexStride : 12));
    const float* n = reinterpret_cast<const float*>(gNormalBase + i * (gNormalStride ? gNormalStride : 12));
    corners.push_back({n[0], n[1], n[2], v[0], v[1], v[2]});
    // The corner is already stored here, so colours can be shorter than corners; the two match by
    // index only if the colour array was on for every corner since Reset.
    if (!colourArrayOn) return;
    if (!gColourBase) {
        faults.push_back("colour array enabled without a pointer");
        return;
    }
    if (!colourMaterialOn) faults.push_back("colours drawn without GL_COLOR_MATERIAL");
    const unsigned char* c = gColourBase + i * (gColourStride ? gColourStride : 4);
    colours.push_back({{c[0], c[1], c[2], c[3]}});
}

// Other arrays share one spare flag, so the callers can write through the result without a null
// check.
bool* ClientArray(GLenum array)
{
    static bool other = false;
    switch (array) {
    case GL_VERTEX_ARRAY: return &vertexArrayOn;
    case GL_NORMAL_ARRAY: return &normalArrayOn;
    case GL_COLOR_ARRAY: return &colourArrayOn;
    default: return &other;
    }
}

} // namespace

void Reset()
{
    corners.clear();
    colours.clear();
    calls.clear();
    faults.clear();
    gInside = false;
    gColourBase = nullptr;
    // The empty braces zero both matrices; the loop then sets elements 0, 5, 10 and 15, the
    // diagonal, to 1.
    state = State{false, GL_BACK, GL_CCW, {0, 0, 800, 600}, GL_FILL, 0, {}, {}};
    for (int i = 0; i < 4; ++i) state.modelview[5 * i] = state.projection[5 * i] = 1.0;
}

} // namespace glrec

using namespace glrec;

extern "C" {
void glBegin(GLenum mode)
{
    Triangles(mode, "glBegin");
    gInside = true;
    calls += 'B';
}
void glEnd()
{
    gInside = false;
    calls += 'E';
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    // The normal stays current until the next call, so one glNormal3f can serve several vertices.
    gNormal[0] = x;
    gNormal[1] = y;
    gNormal[2] = z;
    calls += 'N';
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    if (!gInside) faults.push_back("glVertex3f outside glBegin/glEnd");
    corners.push_back({gNormal[0], gNormal[1], gNormal[2], x, y, z});
    calls += 'V';
}
void glEnableClientState(GLenum array)
{
    *ClientArray(array) = true;
    calls += '+';
}
void glDisableClientState(GLenum array)
{
    *ClientArray(array) = false;
    calls += '-';
}
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    // A wrong format is reported but the pointer is still stored. Nothing is read until a draw, so
    // the memory must live until then.
    if (size != 3 || type != GL_FLOAT) faults.push_back("glVertexPointer: not 3 floats");
    gVertexBase = static_cast<const char*>(pointer);
    gVertexStride = stride;
    calls += 'P';
}
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* pointer)
{
    if (type != GL_FLOAT) faults.push_back("glNormalPointer: not floats");
    gNormalBase = static_cast<const char*>(pointer);
    gNormalStride = stride;
    calls += 'P';
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    if (size != 4 || type != GL_UNSIGNED_BYTE) faults.push_back("glColorPointer: not 4 bytes");
    gColourBase = static_cast<const unsigned char*>(pointer);
    gColourStride = stride;
    calls += 'P';
}
void glColorMaterial(GLenum face, GLenum mode)
{
    // Leaves no letter in calls, and neither do glEnable, glDisable or the queries, so an empty
    // calls string does not rule them out.
    if (face != GL_FRONT || mode != GL_AMBIENT_AND_DIFFUSE) faults.push_back("glColorMaterial: not the front's ambient and diffuse");
}
void glEnable(GLenum cap)
{
    if (cap == GL_COLOR_MATERIAL) colourMaterialOn = true;
}
void glDisable(GLenum cap)
{
    if (cap == GL_COLOR_MATERIAL) colourMaterialOn = false;
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Triangles(mode, "glDrawArrays");
    // A count of 0 records no corner, but the call still leaves its letter.
    for (GLsizei i = 0; i < count; ++i) ArrayCorner(static_cast<std::size_t>(first + i));
    calls += 'A';
}
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)
{
    Triangles(mode, "glDrawElements");
    if (type != GL_UNSIGNED_INT) faults.push_back("glDrawElements: not GL_UNSIGNED_INT");
    const uint32_t* index = static_cast<const uint32_t*>(indices);
    // Indices are followed in order and repeats are kept: 0, 1, 2, 0, 2, 3 gives six corners from
    // four points.
    for (GLsizei i = 0; i < count; ++i) ArrayCorner(index[i]);
    calls += 'I';
}
GLboolean glIsEnabled(GLenum cap)
{
    // Only culling is looked up; other capabilities read as off, GL_COLOR_MATERIAL included.
    return cap == GL_CULL_FACE && state.cullFace ? GL_TRUE : GL_FALSE;
}
void glGetIntegerv(GLenum name, GLint* out)
{
    switch (name) {
    case GL_CULL_FACE_MODE: *out = state.cullMode; break;
    case GL_FRONT_FACE: *out = state.frontFace; break;
    case GL_VIEWPORT: std::copy(state.viewport, state.viewport + 4, out); break;
    // OpenGL returns two values here, front and back, so the caller's array needs room for both.
    case GL_POLYGON_MODE: out[0] = out[1] = state.polygonMode; break;
    case GL_SAMPLE_BUFFERS: *out = state.sampleBuffers; break;
    // The output is left unwritten, so a new query in the drawing code needs a case here.
    default: faults.push_back("glGetIntegerv: unexpected name");
    }
}
void glGetDoublev(GLenum name, GLdouble* out)
{
    if (name == GL_MODELVIEW_MATRIX) std::copy(state.modelview, state.modelview + 16, out);
    else if (name == GL_PROJECTION_MATRIX) std::copy(state.projection, state.projection + 16, out);
    else faults.push_back("glGetDoublev: unexpected name");
}
}
