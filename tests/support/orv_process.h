#pragma once
// The built program running in the background, for tests that act on it while it runs (send a
// signal in the middle of a copy, answer as a terminal). A helper that finds its program still
// running when the test is over kills it and fails the test: no test leaves a process behind.
#include <pty.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

// How the program is started, besides its arguments.
struct StartOptions {
  std::string binary;                // empty: the program under test (build/orv, or ORV_TEST_BINARY)
  std::vector<int> ignored_signals;  // set to be ignored before it starts, as nohup does for SIGHUP
  bool standard_error_to_us = false;  // a pipe for ErrorFd(), else nowhere
};

class OrvProcess {
 public:
  // Starts the program with these arguments in `cwd`; its output goes nowhere.
  OrvProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd, const StartOptions& options = {});
  ~OrvProcess();  // a process still running is killed, and the test fails
  OrvProcess(const OrvProcess&) = delete;
  OrvProcess& operator=(const OrvProcess&) = delete;

  void Signal(int signal_number) const;
  // The wait status once it has ended, or -1 when it is still running after `timeout_ms`.
  int WaitForEnd(int timeout_ms);
  pid_t Pid() const { return pid_; }
  // Our end of its standard error, with standard_error_to_us; -1 otherwise.
  int ErrorFd() const { return err_fd_; }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  bool ended_ = false;
};

// Whether a process has ended: gone, or a zombie that nobody has reaped yet.
bool ProcessEnded(pid_t pid);
// The processor time it has used, in clock ticks.
long CpuTicks(pid_t pid);
// Whether it is stopped (by SIGTSTP, SIGSTOP, ...).
bool ProcessStopped(pid_t pid);
// Waits until it has ended; false when it is still running after `patience`.
bool EndsWithin(pid_t pid, std::chrono::milliseconds patience);
// Every process below `pid` (its children, theirs, ...).
std::vector<pid_t> Descendants(pid_t pid);

// How the program meets its pseudo-terminal.
struct PtyOptions {
  winsize size = {24, 80, 0, 0};
  std::vector<int> ignored_signals;
  // The foreground job of a session of its own, as an interactive shell runs it, so that a stop
  // signal stops it (a process group that no shell controls cannot be stopped from a terminal).
  bool job_control = false;
  std::string binary;  // empty: the program under test (not with job_control)
};

// The program on a pseudo-terminal of a given size in cells and pixels; everything it writes is
// kept.
class PtyRun {
 public:
  static constexpr auto kPatience = std::chrono::seconds(20);

  PtyRun(const std::vector<std::string>& args, const std::filesystem::path& cwd, const PtyOptions& options);
  PtyRun(const std::vector<std::string>& args, const std::filesystem::path& cwd, winsize size)
      : PtyRun(args, cwd, PtyOptions{.size = size}) {}
  ~PtyRun();  // a program still running is killed, and the test fails
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads until `done` holds for what was written, or the patience runs out.
  bool ReadUntil(const std::function<bool(const std::string&)>& done);
  // Reads until nothing more comes for `quiet`.
  void ReadUntilQuiet(std::chrono::milliseconds quiet);
  void Type(std::string_view bytes);
  // The exit status (128 + n for a signal), after reading the rest.
  std::optional<int> Wait();
  const std::string& Out() const { return out_; }
  // The program's own process (below the shell-like parent with job control).
  pid_t Program() const;
  // With job control, what a shell does for `bg` and `fg` besides SIGCONT: the terminal's
  // foreground to the shell itself (as when its job stops), or back to the job.
  void ShellTakesTheForeground() const;
  void JobToTheForeground() const;
  // The program's largest resident size so far, while it runs, in bytes (its own, from its
  // start: the kernel's count for the process it was forked from does not come into it).
  long PeakMemory() const;
  // The terminal's settings as the program left them (the pseudo-terminal's, read on our side).
  std::optional<termios> Settings() const;

 private:
  bool ReadFor(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  std::optional<int> status_;
};

}  // namespace orv::test
