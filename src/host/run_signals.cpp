#include "host/run_signals.h"

#include <csignal>
#include <initializer_list>

#include "platform/partial_copies.h"
#include "platform/process_signals.h"

namespace orv::host {
namespace {

// A signal belongs to the process, not to one object: this flag is the one thing a handler may
// touch. The first signal wins.
volatile std::sig_atomic_t pending_signal = 0;

// The signal is noted for the host's next look (a wait, a group of image lines, a block of a
// file). A second one while the first waits for that look ends the process at once, by the
// signal's own default action, after removing any copy not yet put in place.
extern "C" void NoteEndingSignal(int signal_number) {
  if (pending_signal == 0) {
    pending_signal = signal_number;
    return;
  }
  platform::RemovePartialCopies();
  // The default action, never this handler again: the signal, blocked while we run, ends the
  // process as soon as we return.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = NoteEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int s : platform::kEndingSignals) sigaddset(&action.sa_mask, s);  // one at a time
  action.sa_flags = 0;
  platform::CatchUnlessIgnored(platform::kEndingSignals, action);
}

int PendingEndingSignal() { return pending_signal; }

}  // namespace orv::host
