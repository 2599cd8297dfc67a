/*
 * Forwards the mesh layer's fatal errors to the shared FatalError.
 */
#include "mesh/MeshFatal.h"

#include "support/Fatal.h"

void MeshFatalError(const char* context, const char* detail)
{
    FatalError(context, detail);
}
