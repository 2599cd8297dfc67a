#ifndef TORVANE_FILTERS_NEIGHBOURFACES_H
#define TORVANE_FILTERS_NEIGHBOURFACES_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "filters/Scratch.h"
#include "mesh/MeshAdjacent.h"

// The neighbourhood of a face in the mesh median filter of face normals (its
// candidates), which the mean and the bilateral filter take too, so that the
// three differ only in what they make of it: first the face's edge
// neighbours, PolygonAdj(f).lPolygons in list order; then, corner by corner
// in the face's index list, the faces of that corner's VertexAdj(v).lPolygons
// list, in list order, that are not taken yet. Each face is taken once, the
// face itself never.

// Appends face f's neighbourhood to *out in that order: the plain gathering,
// a linear search of what is taken, so a neighbourhood of n faces costs n^2
// steps (for reading and for tests; AppendNeighbourFaces serves any mesh).
// Needs HasAdjacency(), 0 <= f < nFaces.
void GatherNeighbourFacesPlain(const CMeshAdjacent& mesh, int f, std::vector<uint32_t>* out);

// A run of indices: growing in room of its own, taken uninitialised, or
// laid over room given to it, which it never leaves (its entries then
// never move).
class IndexRun {
public:
    IndexRun() = default;
    IndexRun(uint32_t* room, std::size_t size) : data_(room), capacity_(size), fixed_(true) {}
    IndexRun(const IndexRun&) = delete;
    IndexRun& operator=(const IndexRun&) = delete;
    ~IndexRun();

    void Clear() { size_ = 0; }
    // Room for at least more further entries: false, nothing changed, where
    // a run over given room has not got it.
    bool Reserve(std::size_t more)
    {
        if (size_ + more <= capacity_) return true;
        return Grow(more);
    }
    const uint32_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Where the next entries go, and how many were written there: within
    // the room from Reserve.
    uint32_t* Tail() { return data_ + size_; }
    void Extend(std::size_t written) { size_ += written; }

private:
    bool Grow(std::size_t more);

    uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool fixed_ = false;
};

// The same lists, in time linear in the corners' lists times the corner
// count: every list is ascending, so whether a face of corner k's list is
// taken is found by walking the edge neighbours' list and the lists of
// corners 0 to k - 1 alongside (a face's repeats in one list are adjacent).
// Appends face f's neighbourhood to *out and returns how many, or kNoRoom,
// nothing appended, where a fixed run lacks the room.
const uint32_t kNoRoom = ~uint32_t(0);
uint32_t AppendNeighbourFaces(const CMeshAdjacent& mesh, uint32_t f, IndexRun* out);

// One face's neighbourhood as gathered for a pass: count faces at first, its
// edges edge neighbours leading.
struct FaceNeighbours {
    const uint32_t* first;
    uint32_t count;
    uint32_t edges;
};

// Every face's neighbourhood for a pass, gathered ahead of a caller that
// takes the faces in ascending order: from construction on, the pool's
// workers (mesh/InParallel.h) gather chunks of consecutive faces, each
// worker taking the lowest chunk not yet taken, while the caller goes on;
// Await(f) waits until face f's chunk is written. With one part (a small
// mesh, MaxParallelParts() 1, one core) every chunk is gathered in the
// constructor, on the calling thread. The lists are the same either way. A
// face without edge neighbours gets an empty list: no filter changes its
// normal. Each worker writes its chunks' lists one after the other into
// blocks of its own (filters/Scratch.h), so the lists take the memory they
// need; each chunk keeps them within a budget of some dozens of entries a
// face (a fan of n faces would need n^2): from the face where a chunk would
// exceed it on, Await gives null for the chunk's faces and the caller
// gathers those itself. Finish() (or the destructor) waits for the
// workers; other work on threads must wait for it. Needs HasAdjacency();
// the mesh's adjacency must outlive the object.
class NeighbourFaces {
public:
    explicit NeighbourFaces(const CMeshAdjacent& mesh);
    ~NeighbourFaces();
    NeighbourFaces(const NeighbourFaces&) = delete;
    NeighbourFaces& operator=(const NeighbourFaces&) = delete;

    const FaceNeighbours* Await(uint32_t f);
    // Face f's list if its chunk is written by now, without waiting; else null.
    const FaceNeighbours* IfWritten(uint32_t f) const;
    void Finish();

private:
    struct alignas(64) Chunk;  // a cache line of its own: the caller polls it
    struct alignas(64) Arena;  // one worker's blocks of lists
    void GatherChunk(std::size_t c, Arena& arena) const;
    void GatherChunks(std::size_t worker) const;

    const CMeshAdjacent& mesh_;
    uint32_t nFaces_;
    Scratch<FaceNeighbours> of_;
    std::unique_ptr<Chunk[]> chunk_;
    std::size_t chunks_ = 0;
    std::unique_ptr<Arena[]> arena_;
    struct alignas(64) NextChunk {
        std::atomic<std::size_t> value{0};
    };
    mutable NextChunk next_;      // the lowest chunk no worker has taken
    std::size_t readyChunk_;      // the chunk of the faces last awaited, written
    bool running_ = false;        // workers started and not yet waited for
};

#endif
