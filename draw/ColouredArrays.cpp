/*
 * Expands the colours to four bytes per face or point next to the triangle arrays, and lends them
 * to MeshArrays at each draw while the front material follows the current colour.
 */
#include "draw/ColouredArrays.h"

#include <GL/gl.h>

#include "support/InParallel.h"

void ColouredArrays::Build(const CMesh& mesh, bool faceNormals, const ElementColours& colours)
{
    // Null until the build is complete: if an allocation below throws, Draw sends nothing instead
    // of pairing new triangles with old colours.
    mesh_ = nullptr;
    if (!mesh.pPoints || !mesh.pFaces) {
        Clear();
        return;
    }
    arrays_.Build(mesh, faceNormals);
    perFace_ = colours.perFace;
    const std::size_t n = static_cast<std::size_t>(perFace_ ? mesh.nFaces : mesh.nPoints);
    rgba_.resize(4 * n);
    InParallelLight(
        n, 1,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const Rgb8 c = i < colours.colours.size() ? colours.colours[i] : kNoValue;
                uint8_t* o = &rgba_[4 * i];
                o[0] = c.r;
                o[1] = c.g;
                o[2] = c.b;
                o[3] = 255;
            }
        },
        static_cast<std::size_t>(mesh.nFaces));
    mesh_ = &mesh;
}

void ColouredArrays::Clear()
{
    arrays_.Clear();
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<uint8_t>().swap(rgba_);
    mesh_ = nullptr;
}

void ColouredArrays::Draw() const
{
    if (!mesh_ || arrays_.Triangles() == 0) return;
    MeshArrays::DrawColours colours;
    colours.rgba = rgba_.data();
    colours.count = rgba_.size() / 4;
    colours.perFace = perFace_;
    // Chosen before enabling, so that the current colour never reaches the back material's
    // properties.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    arrays_.Draw(*mesh_, colours);
    glDisable(GL_COLOR_MATERIAL);
}
