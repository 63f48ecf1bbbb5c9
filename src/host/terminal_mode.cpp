#include "host/terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::host {
namespace {

// Alternate screen, cursor hidden, no wrap at the right margin (a row of symbols fills it).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// A frame cut short by a signal may leave a DCS or APC string open: ST closes it, so that what
// follows is obeyed rather than taken for picture data.
constexpr std::string_view kCloseString = "\x1b\\";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr int kStandardError = 2;
constexpr int kStandardOutput = 1;
// How long the way out waits for a terminal that does not take its bytes (a stalled link).
constexpr int kRestoreWriteMilliseconds = 500;

// Signals that end the process by default: each restores the terminal first.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                       SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

// A signal handler can reach no object, so what it needs to put the terminal back is kept
// here, process-wide: there is one terminal to take over, and at most one TerminalMode holds
// it. Only async-signal-safe calls touch it on the way out.
struct SavedState {
  volatile sig_atomic_t taken = 0;
  int fd = -1;
  termios terminal{};
  int saved_stderr = -1;  // the real standard error while it is held
  int held_stderr = -1;   // a memory file that collects it meanwhile
  int wake_read = -1, wake_write = -1;
  volatile sig_atomic_t resized = 0;
  std::array<char, 512> farewell{};
  volatile sig_atomic_t farewell_length = 0;
  std::array<struct sigaction, std::size(kEndingSignals)> previous{};
  struct sigaction previous_winch {};
  bool exit_hook = false;
};
SavedState saved;

void WriteBounded(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kRestoreWriteMilliseconds) <= 0) return;
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WriteBounded(int fd, std::string_view bytes) { WriteBounded(fd, bytes.data(), bytes.size()); }

void ReleaseStandardError() {
  if (saved.saved_stderr < 0) return;
  dup2(saved.saved_stderr, kStandardError);
  close(saved.saved_stderr);
  saved.saved_stderr = -1;
  if (lseek(saved.held_stderr, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(saved.held_stderr, buffer, sizeof buffer)) > 0) WriteBounded(kStandardError, buffer, static_cast<std::size_t>(n));
  }
  close(saved.held_stderr);
  saved.held_stderr = -1;
}

void PutBackSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &saved.previous[i], nullptr);
  sigaction(SIGWINCH, &saved.previous_winch, nullptr);
}

void RestoreNow() {
  if (!saved.taken) return;
  saved.taken = 0;
  WriteBounded(saved.fd, kCloseString);
  WriteBounded(saved.fd, saved.farewell.data(), static_cast<std::size_t>(saved.farewell_length));
  WriteBounded(saved.fd, kLeave);
  // Keys typed after the end, and answers that came late, are not for the shell.
  tcflush(saved.fd, TCIFLUSH);
  tcsetattr(saved.fd, TCSANOW, &saved.terminal);
  ReleaseStandardError();
  PutBackSignals();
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

volatile sig_atomic_t signals_passed_on = 0;

// The program's own handler for a signal that it ends the run on: the run unwinds and the
// terminal is given back then. A second such signal does not wait for that.
bool PassedOn(int signal_number) {
  const struct sigaction& previous = saved.previous[IndexOf(signal_number)];
  const bool handled = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                        : previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN;
  if (!EndsInGoodOrder(signal_number) || !handled || signals_passed_on > 0) return false;
  signals_passed_on = signals_passed_on + 1;
  if (previous.sa_flags & SA_SIGINFO) previous.sa_sigaction(signal_number, nullptr, nullptr);
  else previous.sa_handler(signal_number);
  return true;
}

// The terminal back first; then the signal again, now with the handling it had before, once
// this handler returns: by default the end of the process (a core dump for a crash); the
// program's own handler, seeing a second signal, ends the process too.
void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  if (!PassedOn(signal_number)) {
    RestoreNow();
    raise(signal_number);
  }
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  saved.resized = 1;
  const char byte = 1;
  if (saved.wake_write >= 0) [[maybe_unused]] ssize_t n = write(saved.wake_write, &byte, 1);
  errno = saved_errno;
}

void CatchSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &saved.previous[i]);
    // A signal the user's shell set to be ignored stays ignored.
    if (saved.previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kEndingSignals[i], &action, nullptr);
  }
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &saved.previous_winch);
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
  if (saved.taken) {
    problem = "the terminal is taken over already";
    return nullptr;
  }
  const int fd = OpenTerminal();
  if (fd < 0) {
    problem = std::string("cannot open the terminal (") + std::strerror(errno) + ")";
    return nullptr;
  }
  if (tcgetattr(fd, &saved.terminal) != 0) {
    problem = std::string("cannot read the terminal's settings (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  termios raw = saved.terminal;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    problem = std::string("cannot make a pipe (") + std::strerror(errno) + ")";
    close(fd);
    return nullptr;
  }
  saved.fd = fd;
  saved.wake_read = wake[0];
  saved.wake_write = wake[1];
  saved.resized = 0;
  saved.farewell_length = 0;
  signals_passed_on = 0;
  CatchSignals();
  saved.taken = 1;
  if (!saved.exit_hook) {
    std::atexit(RestoreNow);
    saved.exit_hook = true;
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    problem = std::string("cannot put the terminal in raw mode (") + std::strerror(errno) + ")";
    RestoreNow();
    close(fd);
    return nullptr;
  }
  HoldStandardError();
  WriteBounded(fd, kEnter);
  return std::unique_ptr<TerminalMode>(new TerminalMode(fd));
}

TerminalMode::~TerminalMode() {
  RestoreNow();
  close(saved.wake_read);
  close(saved.wake_write);
  saved.wake_read = saved.wake_write = -1;
  close(fd_);
}

int TerminalMode::WakeFd() const { return saved.wake_read; }

bool TerminalMode::Resized() {
  char drain[64];
  while (read(saved.wake_read, drain, sizeof drain) > 0) {
  }
  const bool resized = saved.resized != 0;
  saved.resized = 0;
  return resized;
}

void TerminalMode::SetFarewell(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), saved.farewell.size());
  saved.farewell_length = 0;
  std::memcpy(saved.farewell.data(), bytes.data(), length);
  saved.farewell_length = static_cast<sig_atomic_t>(length);
}

void TerminalMode::Restore() { RestoreNow(); }

}  // namespace orv::host
