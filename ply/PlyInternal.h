#ifndef TORVANE_PLY_PLYINTERNAL_H
#define TORVANE_PLY_PLYINTERNAL_H

// The reader's stages behind ReadPly, for the reader itself and its tests.

#include <cstdio>

#include "ply/PlyInput.h"
#include "ply/PlyLayout.h"
#include "ply/readPLY.h"

// ReadPly on an open stream, from the header on, without ending the process:
// any input, however damaged, gives either true with the mask and the arrays
// handed over as ReadPly hands them, or false with the reason in status, the
// two array pointers null and nothing left allocated. Prints the same report.
// For a stream whose size cannot be told (a pipe) the arrays grow as records
// arrive, so that memory follows what was actually read.
bool PLY_ReadPlyStream(FILE* stream, int* nPoints, POINT_PLY** points, int* nFaces, FACE_PLY** faces,
                       uint8_t* mask, PLY_STATUS* status);

// Bytes left in the stream from its current position: for regular files and
// streams in memory; -1 when the stream cannot tell (a pipe).
long long PLY_RemainingBytes(FILE* stream);

// Refuses negative counts and counts above 2147483647 (with the declared
// digits), and, when remaining is known, counts whose smallest possible rows
// (one digit and a separator per ASCII value, the declared bytes per binary
// value, empty lists) need more bytes than remain, elements in header order.
// Meant to run before anything is allocated from the counts.
bool PLY_CheckCounts(int nPoints, int nFaces, bool ascii, long long remaining, int nGroups,
                     const int* positions, const PLY_LAYOUT& layout, PLY_STATUS* status);

// Removes, keeping the order of the rest, every face with fewer than three
// corners or with a corner not below nPoints; the lists of the faces kept
// move to the front of the pool (faces[0].pVertex), back to back in order.
// Returns how many were removed; *nFaces becomes the number kept.
// indicesChecked: every index is known to be below nPoints (the coherence
// check did not return 0x81), so only the corner counts need a look.
int PLY_RemoveInvalidFaces(int nPoints, int* nFaces, FACE_PLY* faces, bool indicesChecked = false);

// PLY_InvertNormals and PLY_InvertFaceNormalsIfNeeded with the kind of file
// that gave the vertex normals named in their lines ("PLY", "OFF").
void PLY_InvertNormalsFor(const char* kind, int nPoints, POINT_PLY* points, int nFaces, FACE_PLY* faces,
                          const uint8_t* types);
void PLY_InvertFaceNormalsIfNeededFor(const char* kind, int nPoints, POINT_PLY* points, int nFaces,
                                      FACE_PLY* faces);

// The three lines ReadPly prints before it opens the file.
void PLY_PrintBanner(const char* path);

// One "Read past      : ..." line naming what the data section holds beyond
// the points and the corner lists (face properties other than the list,
// elements other than the points and faces, with their counts); nothing
// when it holds nothing else.
void PLY_ReportReadPast(const PLY_LAYOUT& layout, int nFaces);

#endif
