#pragma once
// Finds a display module beside the program and asks it for its display through the versioned
// interface of host/display_module.h.
#include <string>
#include <string_view>
#include <variant>

#include "host/display_module.h"

namespace orv::host {

// Which module, and the words for the user when it cannot serve.
struct ModuleKind {
  std::string_view file;      // "window.so", in lib/orvale/hosts
  std::string_view name;      // "window": "the window module ..."
  std::string_view shortfall; // "no window": the line when the module is missing or does not load
  bool in_terminal;           // its display draws in the program's terminal
};

inline constexpr ModuleKind kWindowModule{"window.so", "window", "no window", false};
inline constexpr ModuleKind kTerminalModule{"terminal.so", "terminal", "no terminal drawing", true};

// The line for standard error, without "orv: ".
struct ModuleProblem {
  std::string line;
};

// The module's display (its export table), or why there is none: the module is not installed,
// does not load, has no entry, is built for another interface version or made no display. The
// module stays loaded for the rest of the run: the display's code lives in it.
std::variant<orv_display_exports, ModuleProblem> OfferedDisplay(const ModuleKind& kind, const orv_host_imports& imports,
                                                               const orv_display_options& options);

}  // namespace orv::host
