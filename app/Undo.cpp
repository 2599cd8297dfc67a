/*
 * Keeps a bounded stack of states from before each operation and puts the newest one back on
 * request. PushUndo drops the oldest states until the new one fits, then copies mesh data, history
 * and noise generator; Undo checks the newest state against the meshes, restores it and drops it.
 * gBytes must stay the sum of the Bytes() of the states on the stack, so whatever adds or removes
 * a state adjusts it too.
 */
#include "app/Undo.h"

#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "app/History.h"
#include "mesh/NoiseRandom.h"

namespace viewer {
namespace {

struct MeshState {
    std::vector<POINT_PLY> points;
    std::vector<float> faceNormals;  // three per face
    CNoiseStream stream;
    bool kept = false;

    std::size_t Bytes() const { return points.size() * sizeof(POINT_PLY) + faceNormals.size() * sizeof(float); }

    void Keep(const CMesh& m)
    {
        points.assign(m.pPoints, m.pPoints + m.nPoints);
        faceNormals.resize(3 * static_cast<std::size_t>(m.nFaces));
        for (int f = 0; f < m.nFaces; ++f) {
            faceNormals[3 * f] = m.pFaces[f].nx;
            faceNormals[3 * f + 1] = m.pFaces[f].ny;
            faceNormals[3 * f + 2] = m.pFaces[f].nz;
        }
        stream = m.NoiseStream();
        kept = true;
    }

    // Must hold before Restore, which copies by the kept sizes and the mesh's face count without
    // checking either.
    bool Fits(const CMesh& m) const
    {
        return m.pPoints && m.pFaces && points.size() == static_cast<std::size_t>(m.nPoints) &&
               faceNormals.size() == 3 * static_cast<std::size_t>(m.nFaces);
    }

    void Restore(CMesh* m) const
    {
        // With no points data() may be null, which memcpy must not be given even for a length of
        // 0.
        if (!points.empty()) std::memcpy(m->pPoints, points.data(), points.size() * sizeof(POINT_PLY));
        for (int f = 0; f < m->nFaces; ++f) {
            m->pFaces[f].nx = faceNormals[3 * f];
            m->pFaces[f].ny = faceNormals[3 * f + 1];
            m->pFaces[f].nz = faceNormals[3 * f + 2];
        }
        m->NoiseStream() = stream;
    }
};

struct State {
    MeshState working;
    MeshState loaded;
    History history;
    CNoiseRandom generator;

    std::size_t Bytes() const { return working.Bytes() + loaded.Bytes(); }
};

std::deque<State>& Stack()
{
    static std::deque<State> stack;
    return stack;
}

std::size_t gBytes = 0;

std::size_t StateBytes(const CMesh& m)
{
    return static_cast<std::size_t>(m.nPoints) * sizeof(POINT_PLY) +
           3 * static_cast<std::size_t>(m.nFaces) * sizeof(float);
}

} // namespace

bool PushUndo(const CMesh& working, const CMesh& loaded, bool withLoaded)
{
    if (!working.pPoints || !working.pFaces) return false;
    // A loaded mesh without both arrays is left out, and the working copy is still kept.
    withLoaded = withLoaded && loaded.pPoints && loaded.pFaces;
    // Worked out before anything is copied, and equal to what Bytes() gives for the finished
    // state, so the sum added here is the sum taken off later.
    const std::size_t bytes = StateBytes(working) + (withLoaded ? StateBytes(loaded) : 0);
    std::deque<State>& stack = Stack();
    // A state of exactly kUndoBytes still passes; the loop below then empties the stack for it.
    if (bytes > kUndoBytes) {
        ClearUndo();
        return false;
    }
    // Room first, so that the old states and the new one never together
    // exceed the bound.
    while (!stack.empty() && (stack.size() >= kUndoSteps || gBytes + bytes > kUndoBytes)) {
        // With states of 100 MiB, five make 500 MiB; a sixth would make 600, over the 512 allowed,
        // so the oldest goes first.
        gBytes -= stack.front().Bytes();
        stack.pop_front();
    }
    try {
        State state;
        state.working.Keep(working);
        if (withLoaded) state.loaded.Keep(loaded);
        state.history = WorkingHistory();
        state.generator = NoiseRandom();
        stack.push_back(std::move(state));
    } catch (const std::bad_alloc&) {
        ClearUndo();
        return false;
    }
    gBytes += bytes;
    return true;
}

bool Undo(CMesh* working, CMesh* loaded)
{
    std::deque<State>& stack = Stack();
    if (stack.empty()) return false;
    const State& state = stack.back();
    // Both meshes are checked before either is written, so a mismatch leaves them as they were.
    if (!state.working.Fits(*working) || (state.loaded.kept && !state.loaded.Fits(*loaded))) {
        // Kept for other meshes: none of the states can be restored.
        ClearUndo();
        return false;
    }
    state.working.Restore(working);
    if (state.loaded.kept) state.loaded.Restore(loaded);
    WorkingHistory() = state.history;
    NoiseRandom() = state.generator;
    gBytes -= state.Bytes();
    // Comes last because state refers to this element; Bytes() above still reads it.
    stack.pop_back();
    return true;
}

void ClearUndo()
{
    Stack().clear();
    gBytes = 0;
}

std::size_t UndoDepth()
{
    return Stack().size();
}

std::size_t UndoBytes()
{
    return gBytes;
}

} // namespace viewer
