#pragma once
// The built program running in the background, for tests that act on it while it runs (send a
// signal in the middle of a copy).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

class OrvProcess {
 public:
  // Starts build/orv with these arguments in `cwd`; its output goes nowhere.
  OrvProcess(const std::vector<std::string>& args, const std::filesystem::path& cwd);
  ~OrvProcess();  // a process still running is killed
  OrvProcess(const OrvProcess&) = delete;
  OrvProcess& operator=(const OrvProcess&) = delete;

  void Signal(int signal_number) const;
  // The wait status once it has ended, or -1 when it is still running after `timeout_ms`.
  int WaitForEnd(int timeout_ms);

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace orv::test
