#pragma once
// The ending signals as every program of ours takes them over. A signal that the parent set to
// be ignored (nohup, a background job of a shell without job control) stays ignored: that is
// the user's choice for this run, not ours to undo.
#include <signal.h>

#include <initializer_list>

namespace orv::platform {

// SIGINT, SIGTERM and SIGHUP: the signals after which a run cleans up and ends.
inline constexpr std::initializer_list<int> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// Installs `action` for each of `signals` whose disposition is not "ignore"; gives whether it
// installed it for every one. Call it before any handler of ours is in place, so that what it
// finds is what the process started with.
bool CatchUnlessIgnored(std::initializer_list<int> signals, const struct sigaction& action);

// Whether the disposition of `signal_number` is "ignore".
bool Ignored(int signal_number);

}  // namespace orv::platform
