// A signal that was ignored when a program started (nohup for SIGHUP, a background job of a
// shell without job control for SIGINT) stays ignored in orv, pi2png and pi-write: it does not
// end the run. Beside each, the same signal not ignored, which ends the run at that moment: so
// the signal did reach the program when it was sent.
#ifdef ORV_HAVE_TERMINAL
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pi_writer/indexed_png.h"
#include "pi_writer/pi_writer.h"
#include "support/orv_process.h"
#include "support/run_orv.h"
#include "support/virtual_display.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kSignalStatusBase = 128;
constexpr int kWaitMilliseconds = 20'000;

struct IgnoredCase {
  const char* name;
  int signal_number;
  bool ignored;
};

std::string NameOf(const ::testing::TestParamInfo<IgnoredCase>& p) { return p.param.name; }

const auto kCases = ::testing::Values(IgnoredCase{"IgnoredHangup", SIGHUP, true}, IgnoredCase{"IgnoredInterrupt", SIGINT, true},
                                      IgnoredCase{"Hangup", SIGHUP, false}, IgnoredCase{"Interrupt", SIGINT, false});

std::vector<int> Ignoring(const IgnoredCase& c) { return c.ignored ? std::vector<int>{c.signal_number} : std::vector<int>{}; }

int ExpectedStatus(const IgnoredCase& c, int otherwise) { return c.ignored ? otherwise : kSignalStatusBase + c.signal_number; }

tools::PiPicture SmallPicture() {
  tools::PiPicture p = tools::FlatPicture(64, 48);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<u8>(i % 16);
  return p;
}

int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : kSignalStatusBase + WTERMSIG(wait_status);
}

// orv at a picture in the terminal, waiting for a key: the signal comes, then Ctrl+\.
class ViewerSignal : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(ViewerSignal, EndsTheRunUnlessIgnoredAtTheStart) {
  const IgnoredCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "p.pi", tools::EncodePi(SmallPicture()));
  PtyRun pty({"--terminal=symbols", "--line-rate=0", "/k", "p.pi"}, dir.path(),
             PtyOptions{.ignored_signals = Ignoring(c)});
  ASSERT_TRUE(pty.ReadUntil([](const std::string& out) { return out.find("\x1b[0m\x1b[") != std::string::npos; }));
  kill(pty.Program(), c.signal_number);
  pty.Type("\x1c");
  EXPECT_EQ(pty.Wait(), ExpectedStatus(c, 0));
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerSignal, kCases, NameOf);

// pi2png with a line to report for each of thousands of names: its standard error fills and it
// waits for us. The signal comes while it waits; then everything is read.
class ConverterSignal : public ::testing::TestWithParam<IgnoredCase> {};

constexpr int kMissingNames = 3000;

TEST_P(ConverterSignal, EndsTheRunUnlessIgnoredAtTheStart) {
  const IgnoredCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = {"-j", "1"};
  for (int i = 0; i < kMissingNames; ++i) args.push_back("missing-" + std::to_string(i) + "-" + std::string(80, 'x') + ".pi");
  OrvProcess run(args, dir.path(), {.binary = ORV_PI2PNG, .ignored_signals = Ignoring(c), .standard_error_to_us = true});
  std::string err;
  char buffer[4096];
  pollfd p{run.ErrorFd(), POLLIN, 0};
  ASSERT_GT(poll(&p, 1, kWaitMilliseconds), 0) << "no line came";
  run.Signal(c.signal_number);
  for (ssize_t n; (n = read(run.ErrorFd(), buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  const int status = run.WaitForEnd(kWaitMilliseconds);
  ASSERT_NE(status, -1);
  EXPECT_EQ(StatusOf(status), ExpectedStatus(c, 1));
  if (c.ignored) {
    EXPECT_NE(err.find("missing-" + std::to_string(kMissingNames - 1) + "-"), std::string::npos) << "not every name reported";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterSignal, kCases, NameOf);

// pi-write reading its comment from a FIFO that nobody has opened yet: it waits there. The
// signal comes while it waits; then the comment is written.
class PiWriteSignal : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(PiWriteSignal, EndsTheRunUnlessIgnoredAtTheStart) {
  const IgnoredCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(tools::WriteIndexedPng((dir / "in.png").string(), SmallPicture()), "");
  ASSERT_EQ(mkfifo((dir / "comment").c_str(), 0600), 0);
  OrvProcess run({"--comment-sjis-file=comment", "in.png", "out.pi"}, dir.path(),
                 {.binary = ORV_PI_WRITE, .ignored_signals = Ignoring(c)});
  // The FIFO opens for writing once pi-write has it open for reading.
  int fifo = -1;
  ASSERT_TRUE(Eventually([&] { return (fifo = open((dir / "comment").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
  run.Signal(c.signal_number);
  // A signal not ignored ends the run now; an ignored one lets it read on.
  if (!c.ignored) {
    const int status = run.WaitForEnd(kWaitMilliseconds);
    close(fifo);
    ASSERT_NE(status, -1);
    EXPECT_EQ(StatusOf(status), ExpectedStatus(c, 0));
    EXPECT_FALSE(fs::exists(dir / "out.pi"));
    return;
  }
  ASSERT_EQ(write(fifo, "abc", 3), 3);
  close(fifo);
  const int status = run.WaitForEnd(kWaitMilliseconds);
  ASSERT_NE(status, -1);
  EXPECT_EQ(StatusOf(status), 0);
  EXPECT_TRUE(fs::exists(dir / "out.pi"));
}

INSTANTIATE_TEST_SUITE_P(Signals, PiWriteSignal, kCases, NameOf);

}  // namespace
}  // namespace orv::test
#endif  // ORV_HAVE_TERMINAL
