#pragma once
// One run of the DOS program on the host.
#include "host/exit_status.h"
#include "host/host_options.h"

namespace orv::host {

// Runs the program with these options and parameters; gives how the run ended, everything
// cleaned up and written out.
RunOutcome RunProgram(const CommandLine& line);

}  // namespace orv::host
