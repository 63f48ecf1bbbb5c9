/*
 * Judges by the environment and the standard streams alone, opening nothing; a variable set to an
 * empty string counts as unset.
 */
#include "host/display.h"

#include <unistd.h>

#include <cstdlib>

namespace orv::host {

bool DisplayAvailable() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

bool TerminalAvailable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

}  // namespace orv::host
