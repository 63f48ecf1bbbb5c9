#pragma once
// What a signal that ends the run (Ctrl+C's SIGINT, SIGTERM, SIGHUP) does before the process
// goes: a copy in progress is removed, so that no partial file passes for a finished one.

namespace orv::host {

// Installs the handlers. Each removes the copies in progress, then ends the process with the
// signal's own default action, so that the parent sees which signal ended it.
void RemovePartialCopiesOnEndingSignals();

}  // namespace orv::host
