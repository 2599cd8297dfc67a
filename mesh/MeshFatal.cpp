#include "mesh/MeshFatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void MeshFatalError(const char* context, const char* detail)
{
    // The adjacency trace goes through std::cout: what it holds comes first.
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s : %s\n", context, detail);
    std::exit(1);
}
