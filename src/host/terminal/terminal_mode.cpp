#include "host/terminal/terminal_mode.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::host {
namespace {

// Alternate screen, cursor hidden, no wrap at the right margin (a row of symbols fills it),
// bracketed paste (a paste arrives marked as one, and is typed as text, never as keys).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h";
// A frame cut short may leave a DCS or APC string open: ST closes it, so that what follows is
// obeyed rather than taken for picture data.
constexpr std::string_view kCloseString = "\x1b\\";
constexpr std::string_view kLeave = "\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr int kStandardError = 2;
constexpr int kStandardOutput = 1;
// How long the giving back waits, in all, for a terminal that does not take its bytes (a
// stalled link). One that has gone is given up at once, and so is the wait when the user sends
// another signal meanwhile.
constexpr long long kGiveBackMilliseconds = 5000;
// How often that wait looks for such a signal.
constexpr int kWaitSliceMilliseconds = 50;
// At most this much is written after each look, so that a blocking standard error cannot hold
// the process longer than the terminal takes it (a terminal that is writable takes this much).
constexpr std::size_t kWriteChunk = 256;

// Signals that end the process by default: each gives the terminal back first.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                       SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};
// Signals that stop the process from the terminal (Ctrl+Z, a background job that reads or sets
// the terminal): the terminal is given back first, and taken over again when it continues.
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// A signal handler can reach no object, so what it needs to put the terminal back is kept
// here, process-wide: there is one terminal to take over, and at most one TerminalMode holds
// it. Only async-signal-safe calls touch it on the way out.
struct SavedState {
  volatile sig_atomic_t taken = 0;      // the terminal is in our mode and must be given back
  volatile sig_atomic_t suspended = 0;  // given back for a stop, to be taken again on SIGCONT
  volatile sig_atomic_t catching = 0;   // our handlers are installed
  int fd = -1;
  termios terminal{};  // as we found it: what is given back
  termios raw{};       // ours
  int saved_stderr = -1;  // the real standard error while it is held
  int held_stderr = -1;   // a memory file that collects it meanwhile
  int wake_read = -1, wake_write = -1;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t taken_anew = 0;  // everything on the terminal must be drawn again
  std::array<char, 512> farewell{};
  volatile sig_atomic_t farewell_length = 0;
  std::array<struct sigaction, std::size(kEndingSignals)> previous{};
  std::array<bool, std::size(kEndingSignals)> installed{};
  std::array<struct sigaction, std::size(kStopSignals)> previous_stop{};
  std::array<bool, std::size(kStopSignals)> installed_stop{};
  struct sigaction previous_winch {};
  struct sigaction previous_cont {};
  volatile sig_atomic_t signals_passed_on = 0;
  bool exit_hook = false;
};
SavedState saved;

long long NowMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The user has sent another signal that ends the process while we wait: waiting is over.
bool AnEndingSignalWaits() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int s : kEndingSignals)
    if (sigismember(&pending, s) == 1) return true;
  return false;
}

// Writes what the terminal takes before `deadline`; false when it gave up (the terminal has
// gone, the time is up, or another signal says to end).
bool WriteBefore(int fd, const char* bytes, std::size_t length, long long deadline) {
  while (length > 0) {
    const long long left = deadline - NowMilliseconds();
    if (left <= 0 || AnEndingSignalWaits()) return false;
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMilliseconds)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = write(fd, bytes, std::min(length, kWriteChunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;  // gone: EIO after a hang-up
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteBefore(int fd, std::string_view bytes, long long deadline) {
  return WriteBefore(fd, bytes.data(), bytes.size(), deadline);
}

void ReleaseStandardError(long long deadline) {
  if (saved.saved_stderr < 0) return;
  dup2(saved.saved_stderr, kStandardError);
  close(saved.saved_stderr);
  saved.saved_stderr = -1;
  if (lseek(saved.held_stderr, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    bool going = true;
    while (going && (n = read(saved.held_stderr, buffer, sizeof buffer)) > 0)
      going = WriteBefore(kStandardError, buffer, static_cast<std::size_t>(n), deadline);
  }
  close(saved.held_stderr);
  saved.held_stderr = -1;
}

void PutBackSignals() {
  if (!saved.catching) return;
  saved.catching = 0;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (saved.installed[i]) sigaction(kEndingSignals[i], &saved.previous[i], nullptr);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i)
    if (saved.installed_stop[i]) sigaction(kStopSignals[i], &saved.previous_stop[i], nullptr);
  sigaction(SIGWINCH, &saved.previous_winch, nullptr);
  sigaction(SIGCONT, &saved.previous_cont, nullptr);
}

// The terminal's screen and settings as they were; standard error stays held (a stop gives the
// terminal back for a while, not for good).
void GiveBackScreen(long long deadline) {
  if (!saved.taken) return;
  saved.taken = 0;
  // The rest of a frame cut short is closed before anything else, then the pictures deleted,
  // then the screen left; a terminal that takes none of it is not waited for again.
  const bool writable = WriteBefore(saved.fd, kCloseString, deadline) &&
                        WriteBefore(saved.fd, saved.farewell.data(), static_cast<std::size_t>(saved.farewell_length), deadline);
  if (writable) WriteBefore(saved.fd, kLeave, deadline);
  // Keys typed after the end, and answers that came late, are not for the shell.
  tcflush(saved.fd, TCIFLUSH);
  tcsetattr(saved.fd, TCSANOW, &saved.terminal);
}

// Everything back as it was: the screen, the settings, standard error and the signals' handling.
// Safe in a signal handler, and whatever the program was doing when the signal came.
void GiveBackAll() {
  const long long deadline = NowMilliseconds() + kGiveBackMilliseconds;
  GiveBackScreen(deadline);
  saved.suspended = 0;
  ReleaseStandardError(deadline);
  PutBackSignals();
}

// Every signal whose handler here touches the saved state.
sigset_t OurSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s : kStopSignals) sigaddset(&set, s);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// The program's own way out (the destructor, the end of the process): signals wait until it
// is done, so that no handler finds it half done; a signal that comes meanwhile cuts the wait
// for a slow terminal short and is then taken as it would have been before we took over.
void RestoreNow() {
  const sigset_t ours = OurSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ours, &before);
  GiveBackAll();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Signals after which the run ends in good order when the program has a handler for them: it
// notes the signal, and the run unwinds at its next wait, giving the terminal back on the way.
bool EndsInGoodOrder(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

std::size_t IndexOf(int signal_number) {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (kEndingSignals[i] == signal_number) return i;
  return 0;
}

// The program's own handler for a signal that it ends the run on: the run unwinds and the
// terminal is given back then. A second such signal does not wait for that.
bool PassedOn(int signal_number) {
  const struct sigaction& previous = saved.previous[IndexOf(signal_number)];
  const bool handled = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                        : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
  if (!saved.catching || !EndsInGoodOrder(signal_number) || !handled || saved.signals_passed_on > 0) return false;
  saved.signals_passed_on = saved.signals_passed_on + 1;
  if (previous.sa_flags & SA_SIGINFO) previous.sa_sigaction(signal_number, nullptr, nullptr);
  else previous.sa_handler(signal_number);
  return true;
}

void OnEndingSignal(int signal_number);

// Raised again, the signal must meet the handling it had before we took over, never this
// handler: that would take it again, and again, for ever.
void NotOurs(int signal_number) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == OnEndingSignal) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal_number, &plain, nullptr);
  }
}

// The terminal back first, whatever state it is in; then the signal again, with the handling
// it had before, once this handler returns: by default the end of the process (a core dump for
// a crash); the program's own handler, seeing a second signal, ends the process too.
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (!PassedOn(signal_number)) {
    GiveBackAll();
    NotOurs(signal_number);
    raise(signal_number);
  }
  errno = saved_errno;
}

void Wake() {
  const char byte = 1;
  if (saved.wake_write >= 0) [[maybe_unused]] ssize_t n = write(saved.wake_write, &byte, 1);
}

void OnResize(int) {
  const int saved_errno = errno;
  saved.resized = 1;
  Wake();
  errno = saved_errno;
}

// Stops the process here, with the signal's default action, until SIGCONT. (In a process
// group that no shell controls the kernel discards the stop, and this returns at once.)
void StopHere(int signal_number) {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &plain, &ours);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal_number);
  raise(signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);  // the stop happens here
  pthread_sigmask(SIG_BLOCK, &just, nullptr);
  sigaction(signal_number, &ours, nullptr);
}

// Back in the foreground after a stop: the terminal in our mode again, with the settings the
// user has now as those to give back, and everything drawn anew. In the background (bg) the
// terminal is not ours to set: that waits for the SIGCONT that brings the run to the front.
void TakeAgain() {
  if (!saved.suspended || !saved.catching) return;
  const pid_t front = tcgetpgrp(saved.fd);
  if (front < 0 || front != getpgrp()) return;
  termios now{};
  if (tcgetattr(saved.fd, &now) != 0) return;
  saved.terminal = now;
  if (tcsetattr(saved.fd, TCSANOW, &saved.raw) != 0) return;
  saved.suspended = 0;
  saved.taken = 1;
  WriteBefore(saved.fd, kEnter, NowMilliseconds() + kGiveBackMilliseconds);
  saved.taken_anew = 1;
  Wake();
}

void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  if (saved.taken) {
    GiveBackScreen(NowMilliseconds() + kGiveBackMilliseconds);
    saved.suspended = 1;
  }
  StopHere(signal_number);
  TakeAgain();
  errno = saved_errno;
}

// Continued without our stop (SIGSTOP from outside), or brought to the front after a stop in
// the background.
void OnContinue(int) {
  const int saved_errno = errno;
  if (saved.suspended) {
    TakeAgain();
  } else if (saved.taken) {
    saved.taken_anew = 1;
    Wake();
  }
  errno = saved_errno;
}

template <std::size_t N>
void CatchEach(const std::array<int, N>& signals, std::array<struct sigaction, N>& previous, std::array<bool, N>& installed,
               const struct sigaction& action) {
  for (std::size_t i = 0; i < N; ++i) {
    installed[i] = false;
    sigaction(signals[i], nullptr, &previous[i]);
    // A signal the user's shell set to be ignored stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    installed[i] = sigaction(signals[i], &action, nullptr) == 0;
  }
}

void CatchSignals() {
  // Handlers of an earlier take still in place would be saved as "previous": put back first.
  PutBackSignals();
  struct sigaction action {};
  action.sa_mask = OurSignals();  // one of ours at a time
  action.sa_handler = OnEndingSignal;
  CatchEach(kEndingSignals, saved.previous, saved.installed, action);
  action.sa_handler = OnStopSignal;
  CatchEach(kStopSignals, saved.previous_stop, saved.installed_stop, action);
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &saved.previous_winch);
  struct sigaction resume {};
  resume.sa_mask = OurSignals();
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &resume, &saved.previous_cont);
  saved.catching = 1;
}

termios Raw(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Our own open file description of the terminal, so that making it non-blocking leaves the
// shell's standard input and output as they are.
int OpenTerminal() {
  const char* name = ttyname(kStandardOutput);
  if (!name) return -1;
  return open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void HoldStandardError() {
  saved.held_stderr = memfd_create("orv-stderr", MFD_CLOEXEC);
  if (saved.held_stderr < 0) return;
  saved.saved_stderr = fcntl(kStandardError, F_DUPFD_CLOEXEC, 3);
  if (saved.saved_stderr < 0 || dup2(saved.held_stderr, kStandardError) < 0) {
    if (saved.saved_stderr >= 0) close(saved.saved_stderr);
    close(saved.held_stderr);
    saved.saved_stderr = saved.held_stderr = -1;
  }
}

}  // namespace

std::unique_ptr<TerminalMode> TerminalMode::Take(std::string& problem) {
  if (saved.taken || saved.suspended) {
    problem = "the terminal is taken over already";
    return nullptr;
  }
  const int fd = OpenTerminal();
  if (fd < 0) {
    problem = std::string("cannot open the terminal (") + std::strerror(errno) + ")";
    return nullptr;
  }
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    problem = std::string("cannot read the terminal's settings (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    problem = std::string("cannot make a pipe (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  // No handler of ours runs before the state it reads is whole.
  const sigset_t ours = OurSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ours, &before);
  saved.fd = fd;
  saved.terminal = found;
  saved.raw = Raw(found);
  saved.wake_read = wake[0];
  saved.wake_write = wake[1];
  saved.resized = 0;
  saved.taken_anew = 0;
  saved.farewell_length = 0;
  saved.signals_passed_on = 0;
  CatchSignals();
  saved.taken = 1;
  if (!saved.exit_hook) {
    std::atexit(RestoreNow);
    saved.exit_hook = true;
  }
  const bool raw = tcsetattr(fd, TCSANOW, &saved.raw) == 0;
  if (raw) {
    HoldStandardError();
    WriteBefore(fd, kEnter, NowMilliseconds() + kGiveBackMilliseconds);
  } else {
    problem = std::string("cannot put the terminal in raw mode (") + std::strerror(errno) + ")";
    GiveBackAll();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (raw) return std::unique_ptr<TerminalMode>(new TerminalMode(fd));
  close(wake[0]);
  close(wake[1]);
  saved.wake_read = saved.wake_write = -1;
  close(fd);
  return nullptr;
}

TerminalMode::~TerminalMode() {
  RestoreNow();
  close(saved.wake_read);
  close(saved.wake_write);
  saved.wake_read = saved.wake_write = -1;
  close(fd_);
}

int TerminalMode::WakeFd() const { return saved.wake_read; }

namespace {

void DrainWake() {
  char drain[64];
  while (read(saved.wake_read, drain, sizeof drain) > 0) {
  }
}

bool Consume(volatile sig_atomic_t& flag) {
  DrainWake();
  const bool was = flag != 0;
  flag = 0;
  return was;
}

}  // namespace

bool TerminalMode::Resized() { return Consume(saved.resized); }
bool TerminalMode::TakenAnew() { return Consume(saved.taken_anew); }
bool TerminalMode::Held() const { return saved.taken != 0; }

void TerminalMode::SetFarewell(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), saved.farewell.size());
  saved.farewell_length = 0;
  std::memcpy(saved.farewell.data(), bytes.data(), length);
  saved.farewell_length = static_cast<sig_atomic_t>(length);
}

void TerminalMode::Restore() { RestoreNow(); }

void TerminalMode::Suspend() {
  if (saved.taken) raise(SIGTSTP);
}

}  // namespace orv::host
