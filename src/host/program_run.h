#pragma once
// One run of the DOS program, the same for every host (headless, the window, the terminal, the
// page). The sequence: a host's entry (main.cpp; web/web_main.cpp for the page) parses the host
// options and calls RunProgram with its HostPlace; the table of displays gives the run its
// Display (none: headless); a machine is set up with the console text and the report going where
// the place says, the DOS parameters and the keys typed ahead; the program runs with a
// HostSession as its host port, which opens the display at the first video mode set (or at a
// wait before one), presents at each wait and paces a load; when the program or the host ends
// the run (quit key, signal, closed display: the starting video mode is set again), the mirror is
// flushed, the display and the final snapshot have their say, and the outcome (the exit status's
// facts, the reports, a message window for a desktop run) comes back to the entry. A new host
// is a Display (present, idle, wait for a key, typed keys, title) and a row of the table.
#include <string_view>

#include "host/exit_status.h"
#include "host/host_options.h"
#include "host/snapshots.h"

namespace orv::host {

// What a host's entry gives the run: which display, where its text goes, what it can write.
struct HostPlace {
  // The row of the table of displays to use ("page"); empty: the one the options and this
  // machine choose (the terminal, the window, none).
  std::string_view display;
  // The terminal mirror's bytes: the host's standard output.
  void (*console)(std::string_view bytes) = nullptr;
  // One line for the user, made printable: the host's standard error.
  void (*report)(std::string_view line) = nullptr;
  // Writes snapshots; null: the host writes none.
  ScreenFileWriter write_screen = nullptr;
};

// Runs the program with these options and parameters; gives how the run ended, everything
// cleaned up and written out.
RunOutcome RunProgram(const CommandLine& line, const HostPlace& place);

}  // namespace orv::host
