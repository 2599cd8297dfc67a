#ifndef TORVANE_APP_MENURUN_H
#define TORVANE_APP_MENURUN_H

#include <string>

// A menu entry's 20 or 200 filter passes on the working copy, made in idle
// turns of the main loop, so that the window repaints and Escape is seen
// between two turns. A turn makes one pass; after a progress frame
// (NoteRunFrame) it makes passes for as long as that frame took, up to a
// quarter of a second, so that passes faster than frames do not each wait
// for a frame (and its colours made again) of their own. The entries are
// those of OperationMenu() (filters/Operations.h), their ids their positions
// there, and Quitter comes after them. The passes are the ones the keys make, in the same order: after
// a run the working copy is bit for bit what as many presses of the filter's
// key give. A run is one operation of the undo (app/Undo.h) and one step of
// the history (app/History.h), with the passes it made.
namespace viewer {

// Starts the run of a run entry's id and returns true; any other id starts
// nothing and returns false. Does not start a second run while one is pending.
bool StartRun(int id);
bool RunPending();
// Ends the pending run after the passes made so far, which stay; returns
// how many, or -1 when no run is pending. The console gets one line,
// "Median Filter (200 iterations) stopped at 37/200".
int StopRun();
// Makes the next pass or passes of the pending run (one turn), which ends
// after its last pass. Does nothing when no run is pending.
void RunOnePass();
// A progress frame begins now.
void NoteRunFrame();
// The entry's "Computing" line followed by the passes done and the total,
// "Computing Median Filter (20 iterations) 7/20"; empty with no run pending.
std::string RunProgressLine();
// The id of Quitter, the menu's last entry: one past the run entries.
int MenuQuitId();

} // namespace viewer

#endif
