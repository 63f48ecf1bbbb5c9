#pragma once
// How many pictures a run's parameters match: the M of a title bar's "N/M".
#include <cstddef>

#include "platform/machine.h"

namespace orv::host {

// Counted before the run on the machine the run uses, with the program's own reading of its
// parameters and its own directory search: an exact name is one picture, a pattern or a folder
// as many as the search finds. Options and a command line that gives the usage text count none.
std::size_t CountPictures(platform::Machine& pc);

}  // namespace orv::host
