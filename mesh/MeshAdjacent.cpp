/*
 * Keeps a mesh's neighbour lists in step with its arrays through loading, copying, assignment and
 * release. Load and BuildAdjacency fill the one adjacency member from the base's faces, and the
 * accessors and the trace only read it. The kept filter state may refer to those lists, so Release
 * and BuildAdjacency drop it before freeing them.
 */
#include "mesh/MeshAdjacent.h"

#include <cmath>
#include <iostream>
#include <utility>

CMeshAdjacent::CMeshAdjacent(const char* path) : CMesh(nullptr)
{
    if (path) CMeshAdjacent::Load(path);
}

CMeshAdjacent::CMeshAdjacent(const CMeshAdjacent& other) : CMesh(other)
{
    if (other.HasAdjacency()) CopyAdjacency(other.adjacency, &adjacency);
}

CMeshAdjacent::~CMeshAdjacent()
{
    CMeshAdjacent::Release();
}

uint8_t CMeshAdjacent::Load(const char* path)
{
    // The old lists go first, so a load that throws cannot leave lists that describe the earlier
    // mesh.
    CMeshAdjacent::Release();
    const uint8_t mask = CMesh::Load(path);
    std::cout << "Adjacences computing..." << std::endl << std::endl;
    ::BuildAdjacency(pFaces, nFaces, nPoints, &adjacency);
    WriteTrace();
    return mask;
}

void CMeshAdjacent::Release()
{
    // The kept state first: it may refer to the lists.
    keptState.reset();
    CMesh::Release();
    FreeAdjacency(&adjacency);
}

CMeshAdjacent& CMeshAdjacent::operator=(const CMeshAdjacent& other)
{
    if (this == &other) return *this;
    // A source missing either array does not count as a replacement: this mesh then keeps its
    // filter state and, if the source has no lists either, its own lists.
    const bool replacesBase = other.pPoints && other.pFaces;
    CMesh::operator=(other);
    // Rebuilt by the next filter pass rather than copied: only the copy that
    // is filtered needs it.
    if (replacesBase) keptState.reset();
    if (other.HasAdjacency())
        CopyAdjacency(other.adjacency, &adjacency);
    else if (replacesBase)
        FreeAdjacency(&adjacency);
    return *this;
}

bool CMeshAdjacent::HasAdjacency() const
{
    return adjacency.Present();
}

void CMeshAdjacent::BuildAdjacency()
{
    keptState.reset();
    FreeAdjacency(&adjacency);
    // The leading :: reaches the free function, which this method's own name would otherwise hide.
    if (pPoints && pFaces) ::BuildAdjacency(pFaces, nFaces, nPoints, &adjacency);
}

void CMeshAdjacent::KeepState(std::unique_ptr<AdjacencyState> state)
{
    keptState = std::move(state);
}

int CMeshAdjacent::compare(const void* a, const void* b)
{
    const float x = static_cast<const s_THETA*>(a)->fTheta;
    const float y = static_cast<const s_THETA*>(b)->fTheta;
    const bool xn = std::isnan(x), yn = std::isnan(y);
    // With x NaN and y = 2 this gives 1. Without it both tests below would be false, and NaN would
    // tie with every number, an inconsistent order for qsort.
    if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}

CMeshAdjacent::s_PolygonAdj CMeshAdjacent::PolygonAdj(int f) const
{
    return {adjacency.FaceFaces(static_cast<uint32_t>(f))};
}

CMeshAdjacent::s_VertexAdj CMeshAdjacent::VertexAdj(int v) const
{
    const uint32_t u = static_cast<uint32_t>(v);
    return {adjacency.VertexFaces(u), adjacency.VertexVertices(u)};
}

namespace {

void WriteListing(const char* title, const char* tag, int rows, IndexSpan (*list)(const AdjacencyLists&, uint32_t),
                  const AdjacencyLists& adjacency)
{
    std::cout << title << std::endl;
    // A mesh with 4 faces lists rows 0 to 3, an empty one only the title.
    for (int k = 0; k < rows && k < 10; ++k) {
        std::cout << "    " << k << " :";
        for (uint32_t entry : list(adjacency, static_cast<uint32_t>(k))) std::cout << tag << entry;
        std::cout << std::endl;
    }
    std::cout << std::endl;
}

} // namespace

void CMeshAdjacent::WriteTrace() const
{
    WriteListing("TRACE : 10 first adjacent polygons", " F", nFaces,
                 [](const AdjacencyLists& a, uint32_t k) { return a.FaceFaces(k); }, adjacency);
    WriteListing("TRACE : 10 first adjacent polygons to vertex", " F", nPoints,
                 [](const AdjacencyLists& a, uint32_t k) { return a.VertexFaces(k); }, adjacency);
    WriteListing("TRACE : 10 first adjacent vertex to vertex", " V", nPoints,
                 [](const AdjacencyLists& a, uint32_t k) { return a.VertexVertices(k); }, adjacency);
}
