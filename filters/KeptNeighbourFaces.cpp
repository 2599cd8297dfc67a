/*
 * Fetches a mesh's kept neighbourhoods, attaching an empty holder on first use; the mesh owns it
 * throughout.
 */
#include "filters/KeptNeighbourFaces.h"

KeptNeighbourFaces* KeptNeighbourFaces::Of(CMeshAdjacent* mesh)
{
    AdjacencyState* state = mesh->KeptState();
    if (state) return dynamic_cast<KeptNeighbourFaces*>(state);
    KeptNeighbourFaces* kept = new KeptNeighbourFaces;
    mesh->KeepState(std::unique_ptr<AdjacencyState>(kept));
    return kept;
}
