#ifndef TORVANE_MESH_INPUTFRAME_H
#define TORVANE_MESH_INPUTFRAME_H

#include <vector>

#include "mesh/MeshAdjacent.h"

// Where the load's normalisation put the input: a normalised position p came
// from p * scale + centre. The normalisation is a translation and one uniform
// scale, so normals need no change.
struct InputFrame {
    double cx = 0.0, cy = 0.0, cz = 0.0;
    double scale = 1.0;  // the half-diagonal of the input's bounding box
    // The box was too large for a float half-diagonal: the normalisation
    // ran in double, and so does its inverse.
    bool wide = false;
};

// LoadAsViewer, keeping what the normalisation did: the same mesh, bit for
// bit, and on a file the reader refuses the same end of the process. A mesh
// that the normalisation leaves alone (no faces, one point, a non-finite
// box) gets the identity frame.
void LoadAsViewerWithFrame(CMeshAdjacent* mesh, const char* path, InputFrame* frame);

// The frame of the normalisation that CMesh::Normalisation(1) would apply to
// the mesh as it is now, from the same bounding box and the same arithmetic.
InputFrame MeasureInputFrame(const CMesh& mesh);

// The mesh's points with their positions moved from the normalised space
// back into the input's coordinates; every other field as it is.
std::vector<POINT_PLY> PointsInInputFrame(const InputFrame& frame, const CMesh& mesh);

#endif
