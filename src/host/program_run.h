#pragma once
// One run of the DOS program on the host.
#include "host/host_options.h"

namespace orv::host {

// Runs the program with these options and parameters; gives the exit status.
int RunProgram(const CommandLine& line);

}  // namespace orv::host
