#pragma once
// Image lines at a chosen rate while a load runs, so that loading can be watched.
#include <chrono>

namespace orv::host {

class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // 0 lines a second: as fast as possible.
  explicit LinePacer(int lines_per_second) : rate_(lines_per_second) {}

  bool Paced() const { return rate_ > 0; }
  // How long to wait, from `now`, before these lines are due.
  Clock::duration Account(int lines, Clock::time_point now);

 private:
  int rate_;
  Clock::time_point due_{};
};

}  // namespace orv::host
