/*
 * Measures the bounding box of a freshly loaded mesh before normalisation overwrites its
 * positions, then uses that centre and half-diagonal to map normalised points back.
 */
#include "batch/InputFrame.h"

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
    if (!mesh.pFaces || !mesh.pPoints || mesh.nPoints <= 0) return frame;
    Vector lo(mesh.pPoints[0].x, mesh.pPoints[0].y, mesh.pPoints[0].z);
    Vector hi = lo;
    for (int i = 0; i < mesh.nPoints; ++i) {
        const POINT_PLY& p = mesh.pPoints[i];
        if (lo.x > p.x) lo.x = p.x;
        if (lo.y > p.y) lo.y = p.y;
        if (lo.z > p.z) lo.z = p.z;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z > hi.z) hi.z = p.z;
    }
    const Vector centre = (lo + hi) / 2.0f;
    // A box from (0,0,0) to (2,4,4) has centre (1,2,2) and half-diagonal 3.
    const float half = (hi - centre).length();
    // Negated so that a NaN length fails too; coincident points give 0 and keep the identity
    // frame.
    if (!(half > 0.0f) || !std::isfinite(half)) return frame;
    frame.cx = centre.x;
    frame.cy = centre.y;
    frame.cz = centre.z;
    frame.scale = half;
    return frame;
}

std::vector<POINT_PLY> PointsInInputFrame(const InputFrame& frame, const CMesh& mesh)
{
    if (!mesh.pPoints) return {};
    // Works on a copy, so the mesh keeps its normalised positions.
    std::vector<POINT_PLY> points(mesh.pPoints, mesh.pPoints + mesh.nPoints);
    for (POINT_PLY& p : points) {
        // With scale 3 and centre 1, a normalised x of 1/3 returns to 2.
        p.x = p.x * frame.scale + frame.cx;
        p.y = p.y * frame.scale + frame.cy;
        p.z = p.z * frame.scale + frame.cz;
    }
    return points;
}
