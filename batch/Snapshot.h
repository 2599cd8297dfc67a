#ifndef TORVANE_BATCH_SNAPSHOT_H
#define TORVANE_BATCH_SNAPSHOT_H

#include <string>
#include <vector>

#include "draw/MeshColours.h"
#include "mesh/Mesh.h"

// How a picture is taken: the viewer's state that changes its picture.
struct SnapshotView {
    bool flat = false;  // face normals, as after the viewer's F1
    float spinX = 0.0f;
    float spinY = 0.0f;
    int width = 800;
    int height = 600;
    float zoom = 3.0f;  // the eye's distance from the model, the viewer's at start
    // A colour mode of the viewer's key 'c' with its range; Angle and
    // Distance colour by errors (which must then not be null), File by the
    // mesh's own point colours.
    ColourMode colour = ColourMode::Plain;
    float colourRange = 0.0f;
    const ErrorValues* errors = nullptr;
};

// Draws the mesh off screen exactly as the viewer's window shows it in that
// state, with the viewer's own drawing code (the colour bar included), but
// without the status text: OSMesa, no window system. On success *rgb
// holds width x height pixels, three bytes each, the top row first. False
// with a reason when no context or buffer of that size can be had.
bool RenderSnapshot(const CMesh& mesh, const SnapshotView& view, std::vector<unsigned char>* rgb,
                    std::string* error);

#endif
