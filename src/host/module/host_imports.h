#pragma once
// The program's side of a display module's import table: the host functions a module's display
// calls, over the machine of the call in progress and the display's own watch of the screen.
// Whatever ends the run in them (ProgramExit) is kept, not thrown through the module: the
// caller rethrows it once the module's call is back.
#include <exception>
#include <utility>

#include "host/display.h"
#include "host/display_module.h"
#include "host/module/screen_colours.h"
#include "host/screen_watch.h"

// What the module knows as the opaque `orv_host`.
struct orv_host {
  orv::platform::Machine* pc = nullptr;  // the machine of the module call in progress
  orv::host::Display::Events* events = nullptr;  // the session; none: keys go straight to the buffer
  orv::host::ScreenWatch watch;
  orv::host::ScreenColours colours;
  std::exception_ptr ending;  // what ended the run during the call
};

namespace orv::host {

orv_host_imports ImportsFor(orv_host& host);

// After a module's call: the run's ending, if one came during it, goes on from here.
inline void EndRunIfEnded(orv_host& host) {
  if (host.ending) std::rethrow_exception(std::exchange(host.ending, nullptr));
}

}  // namespace orv::host
