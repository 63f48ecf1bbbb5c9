#include "host/display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace orv::host {
namespace {

// A display whose Idle sleeps its whole timeout is asked this often whether a key has come.
constexpr std::chrono::milliseconds kKeyLook{20};

}  // namespace

void Display::WaitForKeyUntil(platform::Machine& pc, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  while (pc.keyboard.Empty()) {
    Check(pc);
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    Idle(pc, std::min<Clock::duration>(left, kKeyLook));
  }
}

bool DisplayAvailable() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

bool TerminalAvailable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

}  // namespace orv::host
