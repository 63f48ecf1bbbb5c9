#pragma once
// What the program gets for its command line on one machine.
#include <optional>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "platform/machine.h"

namespace orv::host {

// The DOS parameters. A path that Shift-JIS can write goes over as it is written (DOS spellings
// such as "pics\*" or "A:*" included); one that it cannot gets the DOS form this machine gives
// it (a drive letter for its folder, an alias for its name). A path that has none (a missing
// file whose name Shift-JIS cannot write, a pattern with such a character) cannot match
// anything: it gets its report line and the program never sees it. Nothing when the user named
// paths and none is left: there is nothing to show, and no usage text is due.
std::optional<std::vector<std::string>> DosParameters(const CommandLine& line, platform::Machine& pc);

}  // namespace orv::host
