#pragma once
// SIGINT, SIGTERM and SIGHUP end a run at the next point where the host has the machine (a wait,
// a group of image lines, a block of a file, an event of the display), so that the host can
// restore the screen and the terminal and finish its output before the process goes. A second
// signal before that ends the process at once (removing a copy not yet put in place).
namespace orv::host {

// Installs the handlers (without SA_RESTART, so that a blocking wait returns at once); a signal
// the process started with ignored stays ignored.
void CatchEndingSignals();
// The signal that has come, or 0.
int PendingEndingSignal();

}  // namespace orv::host
