#include "filters/TaubinFilter.h"

#include "filters/LaplacianPlain.h"

void TaubinFilterPlain(CMeshAdjacent* mesh, float lambda, float mu)
{
    LaplacianFilterPlain(mesh, lambda);
    LaplacianFilterPlain(mesh, mu);
}

void TaubinFilter(CMeshAdjacent* mesh, float lambda, float mu)
{
    mesh->LaplacianFilter(lambda);
    mesh->LaplacianFilter(mu);
}
