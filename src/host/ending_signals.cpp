/*
 * Routes the ending signals through one handler that cleans up and then lets the signal take its
 * normal effect.
 */
#include "host/ending_signals.h"

#include <csignal>

#include "platform/partial_copies.h"

namespace orv::host {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void EndOnSignal(int signal_number) {
  orv::platform::RemovePartialCopies();
  // The signal is blocked while its handler runs, so the raise takes effect on return, by then
  // with the default action.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void RemovePartialCopiesOnEndingSignals() {
  for (const int signal_number : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);  // one cleanup at a time
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace orv::host
