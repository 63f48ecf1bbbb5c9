/*
 * Installs a handler for signals, leaving alone those whose current disposition is to be ignored.
 */
#include "platform/process_signals.h"

namespace orv::platform {

bool Ignored(int signal_number) {
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) != 0) return false;
  // With SA_SIGINFO the handler is held in sa_sigaction, so sa_handler means nothing.
  return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

bool CatchUnlessIgnored(std::initializer_list<int> signals, const struct sigaction& action) {
  bool all = true;
  for (const int s : signals) {
    if (Ignored(s)) {
      all = false;
      continue;
    }
    sigaction(s, &action, nullptr);
  }
  return all;
}

}  // namespace orv::platform
