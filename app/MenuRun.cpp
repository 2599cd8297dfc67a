#include "app/MenuRun.h"

#include <iostream>

#include "app/History.h"
#include "app/LongPass.h"
#include "app/Undo.h"
#include "app/Viewer.h"
#include "filters/Operations.h"
#include "measure/EdgeLength.h"

namespace viewer {
namespace {

const MenuItem* gRun = nullptr;
OperationValues gValues;
int gDone = 0;
bool gKept = false;  // the state before the run is on the undo stack

void EndRun()
{
    if (meshbruite.pPoints && meshbruite.pFaces)
        WorkingHistory().Add(HistoryLabel(*gRun->op, gValues), gRun->op->inPasses, gDone);
    // A run stopped before its first pass changed nothing: nothing to undo.
    if (gDone == 0 && gKept) Undo(&meshbruite, &mesh);
    gRun = nullptr;
}

// A pass of the run made on the pass thread: counted, or abandoned, which
// stops the run after the passes before it.
void LongRunPassDone(bool completed)
{
    if (!gRun) return;
    if (completed) {
        if (++gDone == gRun->passes) EndRun();
        return;
    }
    std::cout << gRun->op->progressName << " pass abandoned" << std::endl;
    StopRun();
}

} // namespace

bool StartRun(int id)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    if (gRun || id < 0 || id >= static_cast<int>(menu.size())) return false;
    gRun = &menu[static_cast<size_t>(id)];
    gValues = ViewerValues(*gRun->op);
    gDone = 0;
    gKept = PushUndo(meshbruite, mesh, false);
    return true;
}

bool RunPending()
{
    return gRun != nullptr;
}

void RunOnePass()
{
    if (!gRun || LongPassPending()) return;
    const std::string warning = LongPassWarning(*gRun->op);
    if (!warning.empty()) {
        StartLongPass(*gRun->op, gValues, RunProgressLine(), warning, LongRunPassDone);
        return;
    }
    ApplyOperation(&meshbruite, *gRun->op, gValues, OperationPath::Fast, MeanEdgeLength);
    if (++gDone == gRun->passes) EndRun();
}

int StopRun()
{
    if (!gRun) return -1;
    const int done = gDone;
    // "Computing Median Filter (200 iterations)" without its verb.
    const std::string& progress = gRun->progress;
    const std::string::size_type space = progress.find(' ');
    std::cout << progress.substr(space == std::string::npos ? 0 : space + 1) << " stopped at " << done << "/"
              << gRun->passes << std::endl;
    EndRun();
    return done;
}

std::string RunProgressLine()
{
    if (!gRun) return std::string();
    return gRun->progress + " " + std::to_string(gDone) + "/" + std::to_string(gRun->passes);
}

int MenuQuitId()
{
    return static_cast<int>(OperationMenu().size());
}

} // namespace viewer
