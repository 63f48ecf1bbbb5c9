/*
 * Starts programs by fork and exec, either in the background with the output discarded or on a
 * pseudo-terminal whose output is collected, and watches them through waitpid and /proc. Both
 * constructors split in two at the fork: the child's side ends in exec or _exit and never returns,
 * while the parent's side keeps the pid and a descriptor. With job control a small shell-like
 * process stands between the test and the program, and signals from the test make it move the
 * terminal's foreground. Waiting is done by polling against a deadline, so a program that hangs
 * cannot hang the test with it.
 */
#include "support/orv_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/run_orv.h"

namespace orv::test {
namespace {

// The child's exit status when it cannot change folder or exec, as a shell gives for a command it
// cannot find.
constexpr int kShellFailed = 127;
constexpr int kSignalStatusBase = 128;
constexpr long kBytesPerKilobyte = 1024;

// An ignored signal stays ignored across execv, whereas a handler would be reset to the default;
// so this is called in the child before Exec.
void Ignore(const std::vector<int>& signals) {
  for (const int s : signals) signal(s, SIG_IGN);
}

// execv wants writable, null-terminated strings, so argv points into local copies that must not
// change once their addresses are taken. execv returns only on failure; _exit then leaves without
// running the exit handlers or flushing the stdio buffers that fork copied from the test.
[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& args) {
  std::string path = binary.empty() ? OrvBinary() : binary;
  std::vector<std::string> copy = args;
  std::vector<char*> argv{path.data()};
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
  _exit(kShellFailed);
}

// An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : kSignalStatusBase + WTERMSIG(wait_status);
}

constexpr int kShellTakesTheForeground = SIGUSR1, kJobToTheForeground = SIGUSR2;
// Set in the shell-like process after the fork and read by its signal handler, hence volatile.
volatile pid_t foreground_job = 0;

extern "C" void MoveTheForeground(int signal_number) {
  tcsetpgrp(STDIN_FILENO, signal_number == kShellTakesTheForeground ? getpgrp() : foreground_job);
}

// What an interactive shell does for a job in the foreground: a process group of its own that
// the terminal sends its signals to; the job's status becomes ours. Asked, it takes the
// terminal's foreground itself or gives it back, as for bg and fg.
[[noreturn]] void RunAsForegroundJob(const std::vector<std::string>& args, const std::vector<int>& ignored) {
  // The shell is in the background while the job runs, and tcsetpgrp from a background group
  // raises SIGTTOU, which would stop the shell just when it takes the terminal back.
  signal(SIGTTOU, SIG_IGN);
  signal(kShellTakesTheForeground, MoveTheForeground);
  signal(kJobToTheForeground, MoveTheForeground);
  const pid_t job = fork();
  if (job == 0) {
    // Parent and child both set the group, since either may run first: the job needs it before it
    // execs, the parent before it hands over the terminal.
    setpgid(0, 0);
    // The job starts with the signals as a shell gives them, not as this shell keeps them.
    for (const int s : {SIGTTOU, kShellTakesTheForeground, kJobToTheForeground}) signal(s, SIG_DFL);
    // After the resets, so that a signal in both lists ends up ignored.
    Ignore(ignored);
    Exec({}, args);
  }
  setpgid(job, job);
  foreground_job = job;
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  // Without WUNTRACED the wait does not return when the job is merely stopped, only when it ends.
  while (waitpid(job, &status, 0) < 0)
    if (errno != EINTR) _exit(kShellFailed);  // the signals above interrupt the wait
  _exit(StatusOf(status));
}

// The fields of /proc/PID/stat after the program's name, from the state (field 3) on; none when
// the process is gone.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The program's name stands in parentheses and may hold spaces and parentheses itself, so only
  // the last ')' marks its end.
  const std::size_t paren = line.rfind(')');
  if (paren == std::string::npos) return {};
  std::istringstream in(line.substr(paren + 1));
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Field n (numbered as proc(5) does) of a process's stat, 0 when there is none.
long StatField(const std::vector<std::string>& fields, int n) {
  // The list begins at field 3: field 14 is at index 11. A field number below 3 wraps to a huge
  // index and gives 0 as well.
  const std::size_t at = static_cast<std::size_t>(n - 3);
  return at < fields.size() ? std::atol(fields[at].c_str()) : 0;
}

char StateOf(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return fields.empty() ? 0 : fields[0][0];
}

// The kernel lists children under the thread that forked them, so the lists of all the process's
// threads are joined. A process that is gone has none.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(task.c_str());
  if (!dir) return children;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream file(task + "/" + entry->d_name + "/children");
    pid_t child = 0;
    while (file >> child) children.push_back(child);
  }
  closedir(dir);
  return children;
}

}  // namespace

bool ProcessEnded(pid_t pid) {
  const char state = StateOf(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

bool ProcessStopped(pid_t pid) { return StateOf(pid) == 'T'; }

long CpuTicks(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return StatField(fields, 14) + StatField(fields, 15);  // utime and stime
}

// Asks /proc rather than waitpid, which works only for our own children and would take the status
// from whoever waits for it.
bool EndsWithin(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The list grows while it is walked, so each process found is searched in turn; an index is used
// because push_back may invalidate iterators. It is a snapshot: a process forked behind the walk
// is not in it.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> all = ChildrenOf(pid);
  for (std::size_t i = 0; i < all.size(); ++i)
    for (pid_t grandchild : ChildrenOf(all[i])) all.push_back(grandchild);
  return all;
}

// ---- in the background -----------------------------------------------------------------------

OrvProcess::OrvProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd, const StartOptions& options) {
  int err[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the program; the copy that dup2 makes on descriptor
  // 2 does not carry the flag and stays open.
  if (options.standard_error_to_us && pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ != 0) {
    // Were our copy of the write end left open, a reader of ErrorFd() would never see the end of
    // the file.
    if (err[1] >= 0) close(err[1]);
    err_fd_ = err[0];
    return;
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(kShellFailed);
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(err[1] >= 0 ? err[1] : devnull, 2);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Ignore(options.ignored_signals);
  Exec(options.binary, args);
}

OrvProcess::~OrvProcess() {
  if (err_fd_ >= 0) close(err_fd_);
  if (pid_ <= 0 || ended_) return;
  // A program that ended by itself but was never waited for is reaped here, and the test does not
  // fail for it.
  if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  ADD_FAILURE() << "the program was still running at the end of the test (killed now)";
}

void OrvProcess::Signal(int signal_number) const {
  // Once reaped, the pid may belong to another process, which must not get the signal.
  if (pid_ > 0 && !ended_) kill(pid_, signal_number);
}

// Gives the raw wait status, not StatusOf's number: an exit with 1 is 256 here, to be read with
// WEXITSTATUS and its like.
int OrvProcess::WaitForEnd(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      return status;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// ---- on a pseudo-terminal --------------------------------------------------------------------

PtyRun::PtyRun(const std::vector<std::string>& args, const std::filesystem::path& cwd, const PtyOptions& options) {
  winsize size = options.size;
  // The child gets a new session with the pseudo-terminal as its controlling terminal and standard
  // streams; master_ is the parent's end.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ != 0) return;
  if (chdir(cwd.c_str()) != 0) _exit(kShellFailed);
  // With a fixed environment, what the program writes does not depend on the terminal the tests
  // run in.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("TMUX");
  unsetenv("COLORTERM");
  setenv("TERM", "xterm-256color", 1);
  for (const std::string& variable : options.environment) {
    const std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), equals == std::string::npos ? "" : variable.c_str() + equals + 1, 1);
  }
  if (options.job_control) RunAsForegroundJob(args, options.ignored_signals);
  Ignore(options.ignored_signals);
  Exec(options.binary, args);
}

PtyRun::~PtyRun() {
  if (pid_ > 0 && !status_) {
    // Listed before anything is killed: once a parent dies its children are adopted elsewhere and
    // can no longer be found from pid_.
    const std::vector<pid_t> below = Descendants(pid_);
    for (pid_t p : below) kill(p, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ADD_FAILURE() << "the program on the pseudo-terminal was still running at the end of the test (killed now)";
  }
  if (master_ >= 0) close(master_);
}

// `done` sees all output since the start, so text that came before this call counts too.
bool PtyRun::ReadUntil(const std::function<bool(const std::string&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done(out_)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // ReadFor can fail at once instead of waiting, as when the program's side is closed; the sleep
    // keeps the loop from spinning.
    if (!ReadFor(std::chrono::milliseconds(100))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void PtyRun::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  // The deadline ends the wait for a program that never stops writing.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (ReadFor(quiet) && std::chrono::steady_clock::now() < deadline) {
  }
}

void PtyRun::Type(std::string_view bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }

std::optional<int> PtyRun::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!status_ && std::chrono::steady_clock::now() < deadline) {
    // Reading goes on during the wait, because a program that fills the terminal's buffer would
    // block in its write and never end.
    ReadFor(std::chrono::milliseconds(50));
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = StatusOf(status);
  }
  // What it wrote last may still wait in the terminal's buffer.
  while (status_ && ReadFor(std::chrono::milliseconds(10))) {
  }
  return status_;
}

namespace {

// The foreground process group of a process's terminal, as /proc tells it.
pid_t ForegroundGroupOf(pid_t pid) { return static_cast<pid_t>(StatField(StatFields(pid), 8)); }  // tpgid

// Asks the shell to move the foreground and waits until it has.
void MoveForeground(pid_t shell, int request, pid_t to) {
  // The handler runs at some later moment, so only the group shown in /proc tells that the move is
  // done.
  kill(shell, request);
  const auto deadline = std::chrono::steady_clock::now() + PtyRun::kPatience;
  while (ForegroundGroupOf(shell) != to && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ForegroundGroupOf(shell), to) << "the foreground did not move";
}

}  // namespace

// Shell and job each lead their own process group, so their pids serve as the group numbers to
// wait for.
void PtyRun::ShellTakesTheForeground() const { MoveForeground(pid_, kShellTakesTheForeground, pid_); }
void PtyRun::JobToTheForeground() const { MoveForeground(pid_, kJobToTheForeground, Program()); }

long PtyRun::PeakMemory() const {
  std::ifstream status("/proc/" + std::to_string(Program()) + "/status");
  const std::string key = "VmHWM:";
  // The line counts in kilobytes: 2048 gives 2,097,152. A process that is gone gives 0.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::atol(line.c_str() + key.size()) * kBytesPerKilobyte;
  return 0;
}

pid_t PtyRun::Program() const {
  const std::vector<pid_t> children = ChildrenOf(pid_);
  return children.empty() ? pid_ : children.front();
}

std::optional<termios> PtyRun::Settings() const {
  termios t{};
  if (tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

// One poll and at most one read, appended to out_. False means that nothing came in time or that
// the read failed, so callers cannot tell silence from a closed terminal.
bool PtyRun::ReadFor(std::chrono::milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  out_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace orv::test
