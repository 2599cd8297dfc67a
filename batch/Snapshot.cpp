#include "batch/Snapshot.h"

#include <GL/osmesa.h>

#include "draw/SceneDraw.h"

namespace {

// The viewer's front-face winding when it starts.
const GLenum kStartFrontFace = GL_CCW;

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define TORVANE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVANE_LEAK_CHECK 1
#endif
#endif

#ifdef TORVANE_LEAK_CHECK
// OSMesa keeps a few small blocks of every buffer it was made current on
// after its context is destroyed; they are its own and live until exit. The
// leak check of sanitizer builds is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

bool RenderSnapshot(const CMesh& mesh, const SnapshotView& view, std::vector<unsigned char>* rgb,
                    std::string* error)
{
    // RGBA with a 24-bit depth buffer, as the viewer's window asks for.
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context) {
        *error = "no off-screen OpenGL context";
        return false;
    }
    const size_t w = static_cast<size_t>(view.width), h = static_cast<size_t>(view.height);
    std::vector<unsigned char> rgba(w * h * 4);
    if (!OSMesaMakeCurrent(context, rgba.data(), GL_UNSIGNED_BYTE, view.width, view.height)) {
        OSMesaDestroyContext(context);
        *error = "no off-screen buffer of " + std::to_string(view.width) + "x" + std::to_string(view.height);
        return false;
    }
    SceneInitGL(kStartFrontFace, static_cast<float>(view.width), static_cast<float>(view.height));
    const ScenePose pose{view.zoom, view.spinX, view.spinY};
    if (view.colour == ColourMode::Plain) {
        SceneDrawModel(mesh, view.flat, pose);
    } else {
        const ErrorValues none;
        ColouredArrays arrays;
        arrays.Build(mesh, view.flat, ColoursFor(view.colour, mesh, view.errors ? *view.errors : none, view.colourRange));
        SceneDrawColoured(arrays, pose);
        SceneDrawColourBar(MakeColourBar(view.colour, view.colourRange, view.width, view.height), view.width,
                           view.height);
    }
    glFinish();

    // OSMesa's rows run bottom up, as OpenGL counts them.
    rgb->resize(w * h * 3);
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* src = rgba.data() + (h - 1 - y) * w * 4;
        unsigned char* dst = rgb->data() + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
    OSMesaDestroyContext(context);
    return true;
}
