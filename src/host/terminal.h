#pragma once
// The terminal as a host: the emulated screen drawn with pixel graphics or coloured block
// characters in the terminal the program runs in (over SSH, say), keys read from it. Only this
// header is seen by the rest of the host; the drawing libraries stay in the module behind MakeTerminal.
#include <memory>

#include "host/display.h"
#include "host/terminal_protocol.h"

namespace orv::host {

struct TerminalOptions {
  TerminalProtocol protocol = TerminalProtocol::kAuto;
  bool suspend_key = true;  // Ctrl+Z stops the run (false: it is the program's key, --dos-keys)
};

#ifdef ORV_HAVE_TERMINAL
// The terminal host (the module lib/orvale/hosts/terminal.so, loaded at its first need); it takes
// the terminal over when Open is called and gives it back, as it found it, when destroyed or when
// the process ends by a signal.
std::unique_ptr<Display> MakeTerminal(const TerminalOptions& options);
#endif

}  // namespace orv::host
