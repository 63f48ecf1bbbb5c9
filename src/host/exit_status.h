#pragma once
// How a run of orv ends, and the one place that turns it into the process's exit status.
#include "platform/types.h"

namespace orv::host {

// A bad host option ends the run with this status, as sysexits' EX_USAGE.
inline constexpr int kBadOptionStatus = 64;
// A snapshot that could not be written, as sysexits' EX_IOERR.
inline constexpr int kSnapshotNotWrittenStatus = 74;
// A line on standard error: something the user named was not shown.
inline constexpr int kReportedStatus = 1;

struct RunOutcome {
  bool bad_host_option = false;
  u8 program_exit_code = 0;     // the DOS program's own (a run-time error), 0 otherwise
  int ending_signal = 0;        // SIGINT, SIGTERM or SIGHUP when one ended the run
  bool snapshot_not_written = false;
  bool reported = false;        // a line of the run's report went to standard error
};

// In this order: 64 for a bad host option; the program's exit code when it is not 0; 128 + the
// signal that ended the run (130, 143, 129); 74 for a snapshot not written; 1 when the report
// has a line; else 0 (q, Escape and a closed window included).
int ExitStatus(const RunOutcome& outcome);

// Ends the process with the outcome's status. When a signal decides it, the signal is raised
// again with its default action, so that the shell sees the process ended by it, as a user's
// Ctrl+C expects; everything is cleaned up by then.
[[noreturn]] void EndProcess(const RunOutcome& outcome);

}  // namespace orv::host
