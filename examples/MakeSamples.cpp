// Writes the committed sample meshes into the directory given:
//   cube.ply   binary little endian, sharp edges and flat sides, where the
//              median filter keeps the edges and the Laplacian rounds them;
//   torus.ply  ASCII, a smooth closed surface.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/Shapes.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    struct Sample {
        const char* name;
        shapes::Shape shape;
        PlyWriteFormat format;
    };
    const Sample samples[] = {
        {"cube.ply", shapes::Cube(24), PlyWriteFormat::BinaryLittleEndian},  // 6912 triangles
        {"torus.ply", shapes::Torus(96, 48), PlyWriteFormat::Ascii},         // 9216 triangles
    };
    for (const Sample& s : samples) {
        const std::string path = dir + "/" + s.name;
        if (!shapes::Write(s.shape, path.c_str(), s.format)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
