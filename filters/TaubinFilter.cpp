#include "filters/TaubinFilter.h"

#include "filters/LaplacianFilter.h"
#include "filters/LaplacianPlain.h"

void TaubinFilterPlain(CMeshAdjacent* mesh, float lambda, float mu)
{
    LaplacianFilterPlain(mesh, lambda);
    LaplacianFilterPlain(mesh, mu);
}

void TaubinFilter(CMeshAdjacent* mesh, float lambda, float mu)
{
    LaplacianFilter(mesh, lambda);
    LaplacianFilter(mesh, mu);
}
