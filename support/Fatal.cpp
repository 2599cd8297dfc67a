#include "support/Fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void FatalError(const char* context, const char* detail)
{
    std::cout.flush();
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %s : %s\n", context, detail);
    std::exit(1);
}
