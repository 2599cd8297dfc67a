#ifndef TORVANE_PLY_WRITEPLY_H
#define TORVANE_PLY_WRITEPLY_H

#include "ply/readPLY.h"

enum class PlyWriteFormat { Ascii, BinaryLittleEndian, BinaryBigEndian };

// Writes positions (and the vertex normals when withNormals), then the faces as
// a list with a uchar count and uint indices, in the given form. ASCII floats are
// written in their shortest exact form, so reading the file back gives the same
// bits. Returns false, with errno set, when the file cannot be written.
bool PLY_WritePly(const char* path, int nPoints, const POINT_PLY* points, int nFaces,
                  const FACE_PLY* faces, PlyWriteFormat format, bool withNormals);

#endif
