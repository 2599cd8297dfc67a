#ifndef TORVANE_APP_LONGPASS_H
#define TORVANE_APP_LONGPASS_H

#include <string>

#include "filters/Operations.h"

// A median pass estimated to take long (filters/MedianCost.h: a fan's or a
// book's faces each walk the whole crowd) runs on a thread of its own, so
// that the window keeps answering and the stop key can abandon it: the pass
// then gives up with the working copy exactly as it was. While it runs
// nothing else reads or writes the working copy: the frame shows the
// progress line and the estimate on black, and every input but the stop key
// and Escape waits (Busy() below). The console's standard error gets the
// estimate when the pass starts, as torvane-batch writes it.
namespace viewer {

// Passes estimated longer than this many seconds run on the thread; the
// filters' kLongMedianPassSeconds. Tests may lower it.
extern double longPassSeconds;

// The line that warns of op's next pass on the working copy, when op is a
// median filter and that pass is long; "" otherwise (nothing is estimated
// for other operations).
std::string LongPassWarning(const Operation& op);

// Starts one application of op with values on the working copy on the pass
// thread; title names it on the frame ("Computing Median Filter"). When it
// is over, PollLongPass calls done(true) for a pass made or done(false) for
// a pass abandoned, on the main thread. Does nothing while a pass runs.
using LongPassDone = void (*)(bool completed);
void StartLongPass(const Operation& op, const OperationValues& values, const std::string& title,
                   const std::string& warning, LongPassDone done);
bool LongPassPending();
// From the idle callback: once the pass thread has finished, joins it, calls
// its done and returns true.
bool PollLongPass();
// Asks the pass in flight to give up; PollLongPass reports it.
void StopLongPass();
// Asks the pass in flight to give up and waits for it, without calling its
// done: before the program ends.
void AbandonLongPass();
// The frame's lines while the pass runs: its title and the warning.
const std::string& LongPassTitle();
const std::string& LongPassWarningLine();

// A menu run or a long pass is pending: input waits.
bool Busy();

} // namespace viewer

#endif
