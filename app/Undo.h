#ifndef TORVANE_APP_UNDO_H
#define TORVANE_APP_UNDO_H

#include <cstddef>

#include "mesh/Mesh.h"

// The viewer's undo: before each operation on the working copy (a key, a
// re-initialisation, a whole menu run, stopped or not) the state it is about
// to change is kept, and Undo puts the last one kept back, bit for bit: the
// working copy's points and face normals and its noise stream, the loaded
// mesh's when the operation changes it too (F4), the history of the status
// text and the process's noise generator (so that noise made again after an
// undo draws what it drew the first time, as torvane-batch would). Counts and
// index lists never change, so they are not kept.
//
// A kept state costs sizeof(POINT_PLY) = 48 bytes a point and 12 bytes a face
// (twice that with the loaded mesh): about 36 MB for a mesh of a million
// triangles. At most kUndoSteps states are kept, and no more than kUndoBytes
// together; the oldest go first. A state larger than kUndoBytes alone, or
// whose memory cannot be had, is not kept and empties the stack (an undo
// would otherwise skip an operation); Push then returns false.
namespace viewer {

constexpr std::size_t kUndoSteps = 16;
constexpr std::size_t kUndoBytes = std::size_t(512) << 20;

// Keeps the state of working (and of loaded when withLoaded) before an
// operation. A working copy without both arrays keeps nothing: operations on
// it change nothing. Returns whether the state was kept.
bool PushUndo(const CMesh& working, const CMesh& loaded, bool withLoaded);
// Restores the last state kept into working (and loaded), and drops it;
// false, changing nothing, when none is kept. When the meshes' counts no
// longer match it, every state is forgotten and false returned.
bool Undo(CMesh* working, CMesh* loaded);
// Forgets every state kept.
void ClearUndo();
std::size_t UndoDepth();
std::size_t UndoBytes();

} // namespace viewer

#endif
