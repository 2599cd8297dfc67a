/*
 * Keeps a mesh's connectivity lists, and the median filter's cached data derived from them, in
 * step with its arrays. Load builds the lists once the base has read the file; Release,
 * BuildAdjacency and an assignment that replaces the base drop the cached data. That data is built
 * on first request and rests on the lists as they are then.
 */
#include "mesh/MeshAdjacent.h"

#include <cstdlib>
#include <iostream>

#include "mesh/CheckedAlloc.h"

// The base gets null because its constructor would run CMesh::Load, which builds no lists; loading
// waits until this class's members exist.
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
    // The base destructor reaches only CMesh::Release, so the lists must go here; its own later
    // run finds null pointers and frees nothing twice.
    CMeshAdjacent::Release();
}

uint8_t CMeshAdjacent::Load(const char* path)
{
    CMeshAdjacent::Release();
    const uint8_t mask = CMesh::Load(path);
    std::cout << "Adjacences computing..." << std::endl << std::endl;
    ::BuildAdjacency(pFaces, nFaces, nPoints, &adjacency);
    WriteTrace();
    return mask;
}

void CMeshAdjacent::Release()
{
    CMesh::Release();
    FreeAdjacency(&adjacency);
    DropMedianState();
}

CMeshAdjacent& CMeshAdjacent::operator=(const CMeshAdjacent& other)
{
    if (this == &other) return *this;
    // The same test by which CMesh::operator= copies or leaves the target alone; if the two
    // differed, old lists could outlive the faces they describe.
    const bool replacesBase = other.pPoints && other.pFaces;
    CMesh::operator=(other);
    // Rebuilt by the next median pass rather than copied: only the copy that
    // is filtered needs them.
    if (replacesBase) DropMedianState();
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
    FreeAdjacency(&adjacency);
    DropMedianState();
    if (pPoints && pFaces) ::BuildAdjacency(pFaces, nFaces, nPoints, &adjacency);
}

const CandidateLists* CMeshAdjacent::MedianCandidateLists()
{
    // Going over budget is remembered, so later calls return null without another attempt until
    // DropMedianState clears the flag.
    if (!candidates.Present() && !candidatesOverBudget) {
        CandidateListsBuild build(pFaces, adjacency, true);
        if (build.WithinBudget()) {
            // The order must come first, because Start takes its slots.
            BuildMedianOrder(adjacency, pFaces, pPoints, &medianOrder);
            build.Start(medianOrder.slot);
            build.Finish(&candidates);
        } else
            candidatesOverBudget = true;
    }
    return candidates.Present() ? &candidates : nullptr;
}

float* CMeshAdjacent::MedianScratch()
{
    // Sized from the lists' face count: 1000 faces give 1001 * 8 = 8008 floats, and the extra face
    // keeps the request above zero. The size is not checked again later, so new lists need
    // DropMedianState first.
    if (!medianScratch)
        medianScratch = static_cast<float*>(MeshMalloc((std::size_t(adjacency.nFaces) + 1) * kMedianFaceFloats, sizeof(float), "(CMeshAdjacent)"));
    return medianScratch;
}

void CMeshAdjacent::DropMedianState()
{
    FreeCandidateLists(&candidates);
    FreeMedianOrder(&medianOrder);
    FreeMedianLevels(&medianLevels);
    medianLevelsTried = false;
    candidatesOverBudget = false;
    std::free(medianScratch);
    medianScratch = nullptr;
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
    // A mesh of 4 faces lists rows 0 to 3, one of 25 lists rows 0 to 9; with no rows, only the
    // title and a blank line appear.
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
