#ifndef TORVANE_FORMATS_MESHWRITE_H
#define TORVANE_FORMATS_MESHWRITE_H

#include <string>

#include "ply/readPLY.h"
#include "ply/writePLY.h"

// The form of a mesh file to write, from its name's extension (any case):
// ".obj" and ".off", every other name PLY.
enum class MeshFileKind { Ply, Obj, Off };
MeshFileKind MeshFileKindFor(const std::string& path);

// Writes the points and faces in the order given, so that point i and face f
// of the file are point i and face f of the arrays (OBJ's indices from 1).
// OBJ and OFF are text with positions in their shortest exact form, so that
// reading them back gives the same bits, and hold positions and faces only;
// PLY goes through PLY_WritePly with plyFormat and withNormals. Returns false,
// with errno set, when the file cannot be written, and with EDOM, nothing
// written, when a position (or a written normal) is not finite.
bool WriteMeshFile(const char* path, MeshFileKind kind, int nPoints, const POINT_PLY* points, int nFaces,
                   const FACE_PLY* faces, PlyWriteFormat plyFormat, bool withNormals);

#endif
