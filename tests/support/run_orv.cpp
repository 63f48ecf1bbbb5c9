/*
 * Runs a program to its end with its output captured, and gives tests temporary folders and
 * whole-file reads and writes. RunOrv picks the binary and passes on to RunProgram, which forks,
 * sets up the child's descriptors, environment and limits, and then collects both pipes in the
 * parent until they close or the time runs out. Only after that is the child reaped and its status
 * put into the result.
 */
#include "support/run_orv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace orv::test {
namespace fs = std::filesystem;

std::string OrvBinary() {
  const char* other_binary = std::getenv("ORV_TEST_BINARY");
  return other_binary ? other_binary : ORV_BINARY;
}

RunResult RunOrv(const std::vector<std::string>& args, const fs::path& cwd, int timeout_seconds,
                 std::optional<SignalAfter> send) {
  return RunProgram(OrvBinary(), args, {.cwd = cwd, .timeout_seconds = timeout_seconds, .send = send});
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunLimits& limits) {
  const fs::path& cwd = limits.cwd;
  const int timeout_seconds = limits.timeout_seconds;
  std::optional<SignalAfter> send = limits.send;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // A failed chdir or execv shows up to the caller as exit status 127.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (limits.file_size_limit > 0) {
      // Writes past the limit fail with EFBIG, as on a full disk, instead of ending the program.
      signal(SIGXFSZ, SIG_IGN);
      const auto bytes = static_cast<rlim_t>(limits.file_size_limit);
      const rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string binary = program;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never report the end of the output and the
  // loop would run until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::seconds(timeout_seconds);
  // Both pipes are watched together, since a child blocked on a full error pipe would never finish
  // its standard output.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  bool timed_out = false;
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) { timed_out = true; break; }
    int wait = static_cast<int>(left.count());
    // The wait is cut short to the moment the signal is due: with a 50 ms delay and a 60 s limit,
    // poll first sleeps at most 50 ms. Resetting send makes it go out once, and a program whose
    // pipes both close earlier gets no signal.
    if (send) {
      const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(started + send->delay - std::chrono::steady_clock::now());
      if (due.count() <= 0) {
        kill(pid, send->signal);
        send.reset();
        continue;
      }
      wait = std::min(wait, static_cast<int>(due.count()));
    }
    if (poll(fds, 2, wait) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) { close(fds[i].fd); fds[i].fd = -1; --open_fds; continue; }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The kill has to precede waitpid, which would otherwise block on a program that is still
  // running.
  if (timed_out) kill(pid, SIGKILL);
  for (auto& f : fds) if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // After a timeout status stays -1 and signal stays 0, so the SIGKILL sent above is not reported
  // as the program's own end.
  result.status = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  if (!timed_out && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("orv-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a name that already exists, so an existing folder is not
    // taken over and another number is tried.
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files and folders behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string AtRunEnd(std::string mirror) {
  if (!mirror.empty() && mirror.back() != '\n') mirror += '\n';
  return mirror;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orv::test
