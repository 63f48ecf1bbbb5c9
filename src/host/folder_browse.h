#pragma once
// Browsing, as an image viewer opened on one file does: the pictures after it in its folder
// follow it.
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orv::host {

// The DOS parameters of a run that browses. With one picture named (a file, not a folder or a
// pattern), that picture and then every picture after it in its folder, in the order of the
// program's own search, each as its exact name (the machine takes exact names from here on);
// else the parameters as they are. An error the search meets is left for the run to report.
std::vector<std::string> BrowseFolder(platform::Machine& pc, std::vector<std::string> parameters);

}  // namespace orv::host
