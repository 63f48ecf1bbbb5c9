#pragma once
// One run of the DOS program, the same for every host: headless, the window, the terminal, the page.
//  1. A host's entry (main.cpp; web/web_main.cpp for the page) parses the host options and calls
//     RunProgram with its HostPlace: which display, where the text goes, how snapshots are written.
//  2. The table of displays (program_run.cpp) makes the run's Display, or none: headless.
//  3. A machine is set up: the console text and the report to the place, the DOS parameters, the
//     keys typed ahead. The program runs with a HostSession as its host port, which opens the
//     display at the first video mode set, shows it at every wait and paces a load.
//  4. The run ends (by itself, or a quit key, a signal, a closed display: the starting video mode
//     set again); the mirror is flushed, the display and the final snapshot have their say, and
//     the outcome goes back to the entry, which turns it into the exit status.
// A new host is a Display (Open, Present, Idle, WaitForKey, SetTitle) and a row of the table.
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
