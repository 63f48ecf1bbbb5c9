#pragma once
// The host's own keys, the same for every host (window, terminal, web page, key script): q, Q
// and Escape end the whole run at any moment except while the program reads a line (the copy
// question, where every key is the answer's); Ctrl+C and Ctrl+Break end it at any moment, as
// SIGINT does. With --dos-keys every key goes to the program, as on DOS.
#include <csignal>

#include "platform/machine.h"
#include "platform/types.h"

namespace orv::host {

enum class TypedKeyAction {
  kDeliver,    // into the keyboard buffer
  kQuit,       // the run ends: the video mode restored, status 0
  kInterrupt,  // the run ends as Ctrl+C on the terminal ends it: status 130
};

// `bios_code` is the key as the BIOS buffer holds it (scan code × 256 + character).
TypedKeyAction ActionForTypedKey(u16 bios_code, bool at_line_input, bool dos_keys);

// A typed key as every host takes it: into the keyboard buffer, or the end of the run through
// `end_run(signal_number)` (0 for q and Escape, SIGINT for Ctrl+C), which does not return.
template <class EndRun>
void TypeKey(platform::Machine& pc, u16 bios_code, bool dos_keys, EndRun&& end_run) {
  switch (ActionForTypedKey(bios_code, pc.AtLineInput(), dos_keys)) {
    case TypedKeyAction::kDeliver:
      pc.keyboard.Hold(bios_code);
      return;
    case TypedKeyAction::kQuit:
      end_run(0);
      return;
    case TypedKeyAction::kInterrupt:
      end_run(SIGINT);
      return;
  }
}

}  // namespace orv::host
