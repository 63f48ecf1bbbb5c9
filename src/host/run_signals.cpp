#include "host/run_signals.h"

#include <csignal>
#include <initializer_list>

namespace orv::host {
namespace {

// A signal belongs to the process, not to one object: this flag is the one thing a handler may
// touch. The first signal wins.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void NoteEndingSignal(int signal_number) {
  if (pending_signal == 0) pending_signal = signal_number;
}

}  // namespace

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = NoteEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

int PendingEndingSignal() { return pending_signal; }

}  // namespace orv::host
