/*
 * Checks how long LinePacer says to wait after a batch of lines, with time points passed in so
 * that no test has to sleep.
 */
#include "host/line_pacer.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

using std::chrono::milliseconds;
using Clock = LinePacer::Clock;

TEST(LinePacer, LinesComeAtTheirRate) {
  LinePacer pacer(400);
  const Clock::time_point start = Clock::now();
  // 4 lines at 400 a second take 4 / 400 s = 10 ms.
  EXPECT_EQ(pacer.Account(4, start), milliseconds(10));
  EXPECT_EQ(pacer.Account(4, start + milliseconds(10)), milliseconds(10));
  // Work that took longer than the lines' share leaves nothing to wait.
  EXPECT_EQ(pacer.Account(4, start + milliseconds(45)), Clock::duration::zero());
}

TEST(LinePacer, ALaterLoadStartsAfresh) {
  LinePacer pacer(400);
  const Clock::time_point start = Clock::now();
  pacer.Account(4, start);
  // A gap of five seconds does not count as lateness, unlike the 45 ms above: the full 10 ms is
  // due again.
  EXPECT_EQ(pacer.Account(4, start + std::chrono::seconds(5)), milliseconds(10));
}

TEST(LinePacer, RateZeroNeverWaits) {
  LinePacer pacer(0);
  EXPECT_FALSE(pacer.Paced());
  EXPECT_EQ(pacer.Account(400, Clock::now()), Clock::duration::zero());
}

}  // namespace
}  // namespace orv::host
