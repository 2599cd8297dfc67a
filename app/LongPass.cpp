/*
 * Runs one long median pass at a time on its own thread and reports its end on the main thread.
 * LongPassWarning decides whether a pass is long, StartLongPass launches it, and PollLongPass
 * joins it and calls the callback. gPending belongs to the main thread; gFinished is the handover,
 * its release and acquire making gCompleted readable after the pass.
 */
#include "app/LongPass.h"

#include <atomic>
#include <iostream>
#include <thread>

#include "app/MenuRun.h"
#include "app/Viewer.h"
#include "filters/MedianCost.h"
#include "measure/EdgeLength.h"

namespace viewer {

double longPassSeconds = kLongMedianPassSeconds;

namespace {

std::thread gThread;
std::atomic<bool> gFinished{false};
bool gCompleted = false;  // written by the pass thread before gFinished
bool gPending = false;
LongPassDone gDone = nullptr;
std::string gTitle;
std::string gWarning;

bool IsMedian(const Operation& op)
{
    const std::string name = op.name;
    return name == "median" || name == "weighted";
}

void Join()
{
    if (gThread.joinable()) gThread.join();
    gPending = false;
    gFinished = false;
    // A stop request left standing could make the next median pass give up.
    MedianStopRequest() = false;
}

} // namespace

std::string LongPassWarning(const Operation& op)
{
    if (!IsMedian(op) || !meshbruite.HasAdjacency()) return "";
    const MedianPassCost cost = EstimateMedianPass(meshbruite);
    // Written as a negated comparison so that a NaN estimate counts as not long.
    if (!(cost.seconds > longPassSeconds)) return "";
    std::string line = LongMedianPassWarning(cost);
    // Below the filters' own bound (in tests) the filters say nothing.
    if (line.empty()) line = "a median pass estimated at " + std::to_string(cost.seconds) + " s";
    return line;
}

void StartLongPass(const Operation& op, const OperationValues& values, const std::string& title,
                   const std::string& warning, LongPassDone done)
{
    // Assigning to gThread while it is still joinable would terminate the program.
    if (gPending) return;
    gPending = true;
    gDone = done;
    gTitle = title;
    gWarning = warning;
    std::cerr << "torvane: warning: " << warning << " ('x' stops it)" << std::endl;
    MedianStopRequest() = false;
    gFinished = false;
    // The thread gets a pointer to op but its own copy of values, so op must outlive the pass.
    const Operation* what = &op;
    gThread = std::thread([what, values] {
        ApplyOperation(&meshbruite, *what, values, OperationPath::Fast, MeanEdgeLength);
        // Known on this thread alone.
        gCompleted = !MedianPassAbandoned();
        gFinished.store(true, std::memory_order_release);
    });
}

bool LongPassPending()
{
    return gPending;
}

bool PollLongPass()
{
    if (!gPending || !gFinished.load(std::memory_order_acquire)) return false;
    const LongPassDone done = gDone;
    // Joined before the callback, which may then touch the meshes and sees no pass pending.
    Join();
    if (done) done(gCompleted);
    return true;
}

void StopLongPass()
{
    // Only raises the flag: the pass stays pending until PollLongPass sees the thread finish.
    if (gPending) MedianStopRequest() = true;
}

void AbandonLongPass()
{
    if (!gPending) return;
    MedianStopRequest() = true;
    Join();
}

const std::string& LongPassTitle()
{
    return gTitle;
}

const std::string& LongPassWarningLine()
{
    return gWarning;
}

bool Busy()
{
    return RunPending() || LongPassPending();
}

} // namespace viewer
