/*
 * Spreads a menu entry's filter passes over many calls, with one pending run at a time held in
 * gRun and gDone. StartRun points gRun at a table row, RunOnePass makes a single pass and counts
 * it, and a null gRun means that nothing is pending.
 */
#include "app/MenuRun.h"

#include "app/Viewer.h"
#include "mesh/MeshPipeline.h"

namespace viewer {
namespace {

struct MenuCommand {
    int id;
    const char* line;
    int passes;
    MeshStep filter;
};

const MenuCommand kMenuCommands[] = {
    {0, "Computing Median Filter (20 iterations)", 20, MeshStep::Median},
    {1, "Computing Median Filter with Weight (20 iterations)", 20, MeshStep::Weighted},
    {2, "Computing Median Filter (200 iterations)", 200, MeshStep::Median},
    {3, "Computing Median Filter with Weight (200 iterations)", 200, MeshStep::Weighted},
    {4, "Computing Laplacian Filter (20 iterations)", 20, MeshStep::Laplacian},
    {5, "Computing Laplacian Filter (200 iterations)", 200, MeshStep::Laplacian},
};

const MenuCommand* gRun = nullptr;
int gDone = 0;

} // namespace

bool StartRun(int id)
{
    if (gRun) return false;
    for (const MenuCommand& c : kMenuCommands) {
        if (c.id != id) continue;
        gRun = &c;
        gDone = 0;
        return true;
    }
    return false;
}

bool RunPending()
{
    return gRun != nullptr;
}

void RunOnePass()
{
    if (!gRun) return;
    ApplyMeshStep(&meshbruite, gRun->filter, kLaplacianLambda);
    // With 20 passes, the call that raises gDone to 20 ends the run, so the progress line last
    // reads 19/20 and is then empty.
    if (++gDone == gRun->passes) gRun = nullptr;
}

std::string RunProgressLine()
{
    if (!gRun) return std::string();
    return std::string(gRun->line) + " " + std::to_string(gDone) + "/" + std::to_string(gRun->passes);
}

} // namespace viewer
