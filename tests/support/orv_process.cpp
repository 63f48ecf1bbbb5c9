/*
 * Starts the program in a forked child and keeps its process id for signalling and waiting. The
 * constructor returns without waiting for the child, which either becomes the program or exits
 * with 127. WaitForEnd reaps the child and sets ended_, which Signal and the destructor check
 * before they use the id again.
 */
#include "support/orv_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orv::test {

OrvProcess::OrvProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  pid_ = fork();
  if (pid_ != 0) return;
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // A run may point the suites at another build of the program, to see a test fail on it.
    const char* other_binary = std::getenv("ORV_TEST_BINARY");
    std::string binary = other_binary ? other_binary : ORV_BINARY;
  std::vector<std::string> copy = args;
  std::vector<char*> argv{binary.data()};
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

OrvProcess::~OrvProcess() {
  if (pid_ <= 0 || ended_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void OrvProcess::Signal(int signal_number) const {
  if (pid_ > 0 && !ended_) kill(pid_, signal_number);
}

int OrvProcess::WaitForEnd(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    // Once the child is reaped, its id may be given to another process, so ended_ must be set here
    // to keep later kills from reaching it.
    if (done == pid_) {
      ended_ = true;
      return status;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace orv::test
