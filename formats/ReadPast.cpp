/*
 * Joins the nonzero counts into one comma-separated report line, choosing singular wording for
 * exactly 1, and prints nothing if none remain.
 */
#include "formats/ReadPast.h"

#include <cstdio>
#include <string>

void PrintReadPast(const ReadPastKind* kinds, const long long* counts, int n)
{
    std::string line;
    for (int k = 0; k < n; ++k) {
        if (counts[k] == 0) continue;
        if (!line.empty()) line += ", ";
        line += std::to_string(counts[k]) + " " + (counts[k] == 1 ? kinds[k].one : kinds[k].many);
    }
    if (!line.empty()) std::printf("Read past      : %s\n", line.c_str());
}
