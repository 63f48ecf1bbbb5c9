#pragma once
// SIGINT, SIGTERM and SIGHUP end a run at the next point where the host has the machine (a wait,
// a group of image lines, an event of the window), so that the host can restore the screen and
// the terminal and finish its output before the process goes. A copy in progress is the one
// exception: its temporary file is removed and the process ends at once.
namespace orv::host {

// Installs the handlers (without SA_RESTART, so that a blocking wait returns at once).
void CatchEndingSignals();
// The signal that has come, or 0.
int PendingEndingSignal();

}  // namespace orv::host
