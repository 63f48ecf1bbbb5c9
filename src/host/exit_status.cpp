/*
 * Ranks the ways a run can end, then ends the process by signal or by plain exit accordingly.
 */
#include "host/exit_status.h"

#include <csignal>
#include <cstdlib>

namespace orv::host {
namespace {

constexpr int kSignalStatusBase = 128;  // as the shell shows a process ended by a signal

}  // namespace

int ExitStatus(const RunOutcome& outcome) {
  if (outcome.bad_host_option) return kBadOptionStatus;
  if (outcome.program_exit_code != 0) return outcome.program_exit_code;
  if (outcome.ending_signal != 0) return kSignalStatusBase + outcome.ending_signal;
  if (outcome.snapshot_not_written) return kSnapshotNotWrittenStatus;
  if (outcome.reported) return kReportedStatus;
  return 0;
}

void EndProcess(const RunOutcome& outcome) {
  const int status = ExitStatus(outcome);
  // With program exit code 3 and a SIGINT the status is 3, so no signal is raised.
  if (outcome.ending_signal != 0 && status == kSignalStatusBase + outcome.ending_signal) {
    std::signal(outcome.ending_signal, SIG_DFL);
    std::raise(outcome.ending_signal);
  }
  // Also reached when the raise returns, as it does for a blocked signal.
  std::exit(status);
}

}  // namespace orv::host
