#include "app/MenuRun.h"

#include <algorithm>
#include <chrono>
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

using Clock = std::chrono::steady_clock;
// When the progress frame drawn since the last turn began: the next turn
// makes passes for as long as from then until it starts.
Clock::time_point gFrameStart;
bool gFrameNoted = false;
// The most a turn spends on passes whatever the frame took, so that a key
// is seen soon after a frame held up by something else.
const double kMostTurnSeconds = 0.25;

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
    gFrameNoted = false;
    return true;
}

bool RunPending()
{
    return gRun != nullptr;
}

void RunOnePass()
{
    if (!gRun || LongPassPending()) return;
    // Passes faster than frames would each wait for a frame of their own:
    // after a frame a turn makes passes for as long as the frame took, so
    // that a run spends at least about half its time on passes.
    const Clock::time_point start = Clock::now();
    const double budget =
        gFrameNoted ? std::min(std::chrono::duration<double>(start - gFrameStart).count(), kMostTurnSeconds) : 0.0;
    gFrameNoted = false;
    do {
        const std::string warning = LongPassWarning(*gRun->op);
        if (!warning.empty()) {
            StartLongPass(*gRun->op, gValues, RunProgressLine(), warning, LongRunPassDone);
            break;
        }
        ApplyOperation(&meshbruite, *gRun->op, gValues, OperationPath::Fast, MeanEdgeLength);
        if (++gDone == gRun->passes) {
            EndRun();
            break;
        }
    } while (std::chrono::duration<double>(Clock::now() - start).count() < budget);
}

void NoteRunFrame()
{
    gFrameStart = Clock::now();
    gFrameNoted = true;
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
