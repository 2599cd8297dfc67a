/*
 * Measures the centre and scale that normalising a mesh will use, and maps normalised points back
 * with them. The frame comes from the current bounding box, so it has to be taken after Load and
 * before Normalisation moves the points. Its wide flag then picks float or double arithmetic for
 * the way back.
 */
#include "mesh/InputFrame.h"

#include <cmath>

#include "mesh/MeshPipeline.h"

void LoadAsViewerWithFrame(CMeshAdjacent* mesh, const char* path, InputFrame* frame)
{
    // LoadAsViewer's steps with the frame measured between them: the
    // normalisation does not say what it did.
    mesh->Load(path);
    *frame = MeasureInputFrame(*mesh);
    mesh->Normalisation(1.0f);
    mesh->ComputeNormals();
}

InputFrame MeasureInputFrame(const CMesh& mesh)
{
    InputFrame frame;
    Vector lo, hi;
    if (!mesh.BoundingBox(&lo, &hi)) return frame;
    const bool finiteBox = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) &&
                           std::isfinite(hi.x) && std::isfinite(hi.y) && std::isfinite(hi.z);
    if (!finiteBox) return frame;
    const Vector centre = (lo + hi) / 2.0f;
    const float half = (hi - centre).length();
    // Finite corners can still overflow: lo.x = hi.x = 3e38 sum to 6e38, past the float maximum of
    // about 3.4e38, while the same sum in double gives the centre 3e38.
    if (!std::isfinite(half)) {
        frame.wide = true;
        frame.cx = (double(lo.x) + double(hi.x)) / 2.0;
        frame.cy = (double(lo.y) + double(hi.y)) / 2.0;
        frame.cz = (double(lo.z) + double(hi.z)) / 2.0;
        const double hx = double(hi.x) - frame.cx, hy = double(hi.y) - frame.cy, hz = double(hi.z) - frame.cz;
        frame.scale = std::sqrt(hx * hx + hy * hy + hz * hz);
        return frame;
    }
    // A box shrunk to one point has half 0 and keeps the identity frame, so scale is never 0.
    if (!(half > 0.0f)) return frame;
    frame.cx = centre.x;
    frame.cy = centre.y;
    frame.cz = centre.z;
    frame.scale = half;
    return frame;
}

std::vector<POINT_PLY> PointsInInputFrame(const InputFrame& frame, const CMesh& mesh)
{
    if (!mesh.pPoints) return {};
    std::vector<POINT_PLY> points(mesh.pPoints, mesh.pPoints + mesh.nPoints);
    if (frame.wide) {
        for (POINT_PLY& p : points) {
            // Product and sum stay in double, and only the finished coordinate is narrowed to
            // float.
            p.x = static_cast<float>(double(p.x) * frame.scale + frame.cx);
            p.y = static_cast<float>(double(p.y) * frame.scale + frame.cy);
            p.z = static_cast<float>(double(p.z) * frame.scale + frame.cz);
        }
        return points;
    }
    // Held as floats: the frame's doubles are the normalisation's floats.
    const float scale = static_cast<float>(frame.scale);
    const float cx = static_cast<float>(frame.cx), cy = static_cast<float>(frame.cy), cz = static_cast<float>(frame.cz);
    for (POINT_PLY& p : points) {
        p.x = p.x * scale + cx;
        p.y = p.y * scale + cy;
        p.z = p.z * scale + cz;
    }
    return points;
}
