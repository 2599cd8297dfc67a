#include "mesh/MeshFatal.h"

#include "support/Fatal.h"

void MeshFatalError(const char* context, const char* detail)
{
    // The adjacency trace goes through std::cout: FatalError writes it first.
    FatalError(context, detail);
}
