#ifndef TORVANE_BATCH_INPUTFRAME_H
#define TORVANE_BATCH_INPUTFRAME_H

#include <vector>

#include "mesh/MeshAdjacent.h"

// Where the load's normalisation put the input: a normalised position p came
// from p * scale + centre. The normalisation is a translation and one uniform
// scale, so normals need no change.
struct InputFrame {
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    float scale = 1.0f;  // the half-diagonal of the input's bounding box
};

// LoadAsViewer, keeping what the normalisation did: the same mesh, bit for
// bit, and on a file the reader refuses the same end of the process. A mesh
// that the normalisation leaves alone (no faces, one point, a non-finite
// box) gets the identity frame.
void LoadAsViewerWithFrame(CMeshAdjacent* mesh, const char* path, InputFrame* frame);

// The frame of the normalisation that CMesh::Normalisation(1) would apply to
// the mesh as it is now, by the same bounding box.
InputFrame MeasureInputFrame(const CMesh& mesh);

// The mesh's points with their positions moved from the normalised space
// back into the input's coordinates; every other field as it is.
std::vector<POINT_PLY> PointsInInputFrame(const InputFrame& frame, const CMesh& mesh);

#endif
