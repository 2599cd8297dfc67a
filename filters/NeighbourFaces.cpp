/*
 * Lists the faces around a face, its edge neighbours first and then those at its corners, for one
 * face or for the whole mesh ahead of a caller. The NeighbourFaces constructor cuts the faces into
 * chunks; workers, or the constructor itself, draw chunk numbers from one shared counter, write
 * the lists into an arena of their own and publish each chunk by a release store to its flag. The
 * caller sees that flag set through an acquire load before it reads what the worker wrote, so no
 * lock is needed. A null from Await means that the caller gathers that face itself.
 */
#include "filters/NeighbourFaces.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "filters/Scratch.h"
#include "support/CheckedAlloc.h"
#include "support/InParallel.h"

void GatherNeighbourFacesPlain(const CMeshAdjacent& mesh, int f, std::vector<uint32_t>* out)
{
    // Only entries from here on count as taken: *out may already hold other faces' lists, and a
    // face listed there must still be added to this one.
    const std::size_t start = out->size();
    for (uint32_t g : mesh.PolygonAdj(f).lPolygons) out->push_back(g);
    const FACE_PLY& face = mesh.pFaces[f];
    for (int k = 0; k < face.nVertex; ++k)
        for (uint32_t g : mesh.VertexAdj(static_cast<int>(face.pVertex[k])).lPolygons) {
            if (g == static_cast<uint32_t>(f)) continue;
            if (std::find(out->begin() + static_cast<std::ptrdiff_t>(start), out->end(), g) != out->end()) continue;
            out->push_back(g);
        }
}

IndexRun::~IndexRun()
{
    if (!fixed_) std::free(data_);
}

// A first Reserve(10) takes 64 entries; a full run of 64 asked for one more takes 160. The entries
// may move, so a pointer from Tail() is good only until the next Reserve.
bool IndexRun::Grow(std::size_t more)
{
    if (fixed_) return false;
    const std::size_t grown = std::max(size_ + more, capacity_ + capacity_ / 2 + 64);
    data_ = static_cast<uint32_t*>(MeshRealloc(data_, grown, sizeof(uint32_t), "(filters)"));
    capacity_ = grown;
    return true;
}

namespace {

// A walk along an ascending list: whether it holds g, for ascending g (a
// cursor left behind by a shortcut catches up at the next g).
struct Cursor {
    const uint32_t* at;
    const uint32_t* end;
    // The cursor only moves forward, so a whole pass costs no more than the list's length. In 2,
    // 5, 9, asking for 5 is true, for 7 stops at 9 and is false, and for 9 is then true without a
    // step.
    bool Holds(uint32_t g)
    {
        while (at != end && *at < g) ++at;
        return at != end && *at == g;
    }
};

// Lists of more entries a face than this (a regular mesh has twelve) are
// not worth their memory.
const std::size_t kEntriesPerFaceBudget = 32;

// A triangle's corners in straight code: the case of nearly every face.
uint32_t AppendOfTriangle(uint32_t f, const IndexSpan& edges, const IndexSpan& l0, const IndexSpan& l1,
                          const IndexSpan& l2, IndexRun* out)
{
    // The sum is the worst case, with no face shared between lists. Reserving it before the first
    // write lets the loops below write unchecked and leaves the run untouched when kNoRoom is
    // returned.
    if (!out->Reserve(edges.size() + l0.size() + l1.size() + l2.size())) return kNoRoom;
    uint32_t* const start = out->Tail();
    uint32_t* w = start;
    for (uint32_t g : edges) *w++ = g;
    {
        Cursor e{edges.begin(), edges.end()};
        uint32_t previous = f;
        for (uint32_t g : l0) {
            if (g == previous || g == f) continue;
            previous = g;
            if (!e.Holds(g)) *w++ = g;
        }
    }
    {
        Cursor e{edges.begin(), edges.end()}, c0{l0.begin(), l0.end()};
        uint32_t previous = f;
        for (uint32_t g : l1) {
            if (g == previous || g == f) continue;
            previous = g;
            // With f = 7, edges 3 8 12, l0 = 3 5 7 8 and l1 = 5 7 8 12 14, corner 0 adds 5 and
            // corner 1 adds only 14, since c0 holds 5.
            if (!e.Holds(g) && !c0.Holds(g)) *w++ = g;
        }
    }
    {
        Cursor e{edges.begin(), edges.end()}, c0{l0.begin(), l0.end()}, c1{l1.begin(), l1.end()};
        uint32_t previous = f;
        for (uint32_t g : l2) {
            if (g == previous || g == f) continue;
            previous = g;
            if (!e.Holds(g) && !c0.Holds(g) && !c1.Holds(g)) *w++ = g;
        }
    }
    const uint32_t count = static_cast<uint32_t>(w - start);
    out->Extend(count);
    return count;
}

} // namespace

uint32_t AppendNeighbourFaces(const CMeshAdjacent& mesh, uint32_t f, IndexRun* out)
{
    const IndexSpan edges = mesh.PolygonAdj(static_cast<int>(f)).lPolygons;
    const FACE_PLY& face = mesh.pFaces[f];
    if (face.nVertex == 3)
        return AppendOfTriangle(f, edges, mesh.VertexAdj(static_cast<int>(face.pVertex[0])).lPolygons,
                                mesh.VertexAdj(static_cast<int>(face.pVertex[1])).lPolygons,
                                mesh.VertexAdj(static_cast<int>(face.pVertex[2])).lPolygons, out);
    IndexSpan corner[256];
    std::size_t most = edges.size();
    for (int k = 0; k < face.nVertex; ++k) {
        corner[k] = mesh.VertexAdj(static_cast<int>(face.pVertex[k])).lPolygons;
        most += corner[k].size();
    }
    if (!out->Reserve(most)) return kNoRoom;
    uint32_t* const first = out->Tail();
    uint32_t* w = first;
    for (uint32_t g : edges) *w++ = g;
    Cursor earlier[256];
    for (int k = 0; k < face.nVertex; ++k) {
        Cursor edge{edges.begin(), edges.end()};
        // Corner k's list starts again from its lowest face and a cursor cannot go back, so the
        // earlier lists are walked from their beginnings each time.
        for (int e = 0; e < k; ++e) earlier[e] = {corner[e].begin(), corner[e].end()};
        uint32_t previous = f;
        for (uint32_t g : corner[k]) {
            if (g == previous || g == f) continue;
            previous = g;
            if (edge.Holds(g)) continue;
            bool taken = false;
            for (int e = 0; e < k && !taken; ++e) taken = earlier[e].Holds(g);
            if (!taken) *w++ = g;
        }
    }
    const uint32_t count = static_cast<uint32_t>(w - first);
    out->Extend(count);
    return count;
}

struct alignas(64) NeighbourFaces::Chunk {
    std::atomic<bool> written{false};
    uint32_t notGathered = 0;  // faces of the chunk from here on are left to the caller
};

// Used by one worker, so without locks. The blocks are kept until the end because the
// FaceNeighbours records point into them. room starts at 0, so the first face with edge neighbours
// opens the first block.
struct alignas(64) NeighbourFaces::Arena {
    struct Block {
        void* data;
        std::size_t bytes;
    };
    std::vector<Block> blocks;
    uint32_t* at = nullptr;  // the free room of the last block
    std::size_t room = 0;

    ~Arena()
    {
        for (const Block& b : blocks) GiveBackBlock(b.data, b.bytes);
    }
    std::size_t entriesPerBlock = 0;

    void Open()
    {
        Block b;
        b.data = TakeBlock(entriesPerBlock * sizeof(uint32_t), &b.bytes);
        blocks.push_back(b);
        at = static_cast<uint32_t*>(b.data);
        room = b.bytes / sizeof(uint32_t);
    }
};

namespace {

// A worker's blocks hold about its share of the lists, at twelve to
// fourteen entries a face on a triangle mesh, within these bounds; a
// neighbourhood larger than a block is left to the caller.
std::size_t EntriesPerBlock(std::size_t faces, std::size_t workers)
{
    const std::size_t least = std::size_t(1) << 18, most = std::size_t(1) << 21;
    // For 1,000,000 faces and 8 workers this is 1,750,000 entries; for 50,000 faces and 4 workers
    // the share of 175,000 is raised to 262,144.
    return std::min(most, std::max(least, faces * 14 / workers));
}

} // namespace

namespace {

// Faces a chunk: the caller waits for the first chunk only, a few hundred
// microseconds at most.
const uint32_t kFacesPerChunk = 4096;

} // namespace

void NeighbourFaces::GatherChunk(std::size_t c, Arena& arena) const
{
    const uint32_t first = static_cast<uint32_t>(c * kFacesPerChunk);
    const uint32_t last = std::min(nFaces_, first + kFacesPerChunk);
    std::size_t budget = std::size_t(last - first) * kEntriesPerFaceBudget;
    uint32_t f = first;
    for (; f < last; ++f) {
        const uint32_t edges = mesh_.PolygonAdj(static_cast<int>(f)).lPolygons.size();
        if (!edges) {
            of_[f] = {nullptr, 0, 0};
            continue;
        }
        // The run reserves the sum of the lists with their repeats: a triangle with 3 edge
        // neighbours and 6 faces at each corner needs 21 entries free, though it may use up only
        // 12.
        IndexRun run(arena.at, std::min(arena.room, budget));
        uint32_t count = AppendNeighbourFaces(mesh_, f, &run);
        // A new block helps only where the block, not the budget, was too small; what is left of
        // the old block stays unused.
        if (count == kNoRoom && arena.room < budget) {
            arena.Open();
            IndexRun fresh(arena.at, std::min(arena.room, budget));
            count = AppendNeighbourFaces(mesh_, f, &fresh);
        }
        // Later faces with short lists are given up too, as one number marks where the chunk's
        // lists stop.
        if (count == kNoRoom) break;
        of_[f] = {arena.at, count, edges};
        arena.at += count;
        arena.room -= count;
        budget -= count;
    }
    chunk_[c].notGathered = f;
    // Stored last, so that whoever sees it true also sees notGathered and the chunk's records and
    // lists.
    chunk_[c].written.store(true, std::memory_order_release);
}

void NeighbourFaces::GatherChunks(std::size_t worker) const
{
    for (;;) {
        // Relaxed is enough: the counter only hands out each number once, and the results are
        // published by written.
        const std::size_t c = next_.value.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks_) return;
        GatherChunk(c, arena_[worker]);
    }
}

NeighbourFaces::NeighbourFaces(const CMeshAdjacent& mesh)
    : mesh_(mesh), nFaces_(static_cast<uint32_t>(mesh.nFaces)), of_(nFaces_)
{
    chunks_ = (std::size_t(nFaces_) + kFacesPerChunk - 1) / kFacesPerChunk;
    chunk_.reset(new Chunk[chunks_]);
    readyChunk_ = chunks_;
    const bool alone = ParallelParts(nFaces_, kLightItemsPerPart) <= 1;
    // The caller takes the lists meanwhile: its core is not counted.
    const std::size_t workers = alone ? 1 : ParallelParts(nFaces_, kLightItemsPerPart, 1);
    arena_.reset(new Arena[workers]);
    for (std::size_t w = 0; w < workers; ++w) arena_[w].entriesPerBlock = EntriesPerBlock(nFaces_, workers);
    if (alone) {
        GatherChunks(0);
        return;
    }
    running_ = StartParts(
        workers, [](const void* self, std::size_t p) { static_cast<const NeighbourFaces*>(self)->GatherChunks(p); },
        this);
}

// For one caller thread, as it changes readyChunk_ unguarded. Once a chunk was seen written, its
// further faces skip the atomic load.
const FaceNeighbours* NeighbourFaces::Await(uint32_t f)
{
    const std::size_t c = f / kFacesPerChunk;
    const Chunk& q = chunk_[c];
    if (c != readyChunk_) {
        for (unsigned spins = 0; !q.written.load(std::memory_order_acquire);) {
            // A chunk under way is written within a millisecond; a worker
            // that lost its core is given the caller's.
            if (++spins < 4096)
                CpuPause();
            else
                std::this_thread::yield();
        }
        readyChunk_ = c;
    }
    return f < q.notGathered ? &of_[f] : nullptr;
}

const FaceNeighbours* NeighbourFaces::IfWritten(uint32_t f) const
{
    const Chunk& q = chunk_[f / kFacesPerChunk];
    return q.written.load(std::memory_order_acquire) && f < q.notGathered ? &of_[f] : nullptr;
}

void NeighbourFaces::Finish()
{
    if (running_) FinishParts();
    running_ = false;
}

NeighbourFaces::~NeighbourFaces()
{
    // Waits before the members are destroyed: workers still running write to of_, chunk_ and
    // arena_.
    Finish();
}
