#include "host/line_pacer.h"

namespace orv::host {
namespace {
// Lines that come later than this after they were due start the pace afresh: a new load after a
// wait must not rush to catch up with the time spent waiting.
constexpr auto kRestartAfter = std::chrono::milliseconds(100);
}  // namespace

LinePacer::Clock::duration LinePacer::Account(int lines, Clock::time_point now) {
  if (rate_ <= 0) return {};
  if (now - due_ > kRestartAfter) due_ = now;
  due_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(lines) / rate_));
  return due_ > now ? due_ - now : Clock::duration{};
}

}  // namespace orv::host
