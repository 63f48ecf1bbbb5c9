#pragma once
// Programs run on a virtual X display for the end-to-end suites: Xvfb on a display number of its
// own choosing, programs started with their output into a file, the screen grabbed with xwd.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/png_read.h"

namespace orv::test {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";
inline constexpr const char* kXwd = "/usr/bin/xwd";
inline constexpr auto kPatience = std::chrono::seconds(20);

// Runs a program (a path, then its arguments) without the caller's DISPLAY and WAYLAND_DISPLAY
// but with `extra_env`, standard input from /dev/null, standard output and error into `out`,
// and `pass_fd` as its descriptor 3 when given; its process id, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::filesystem::path& cwd, const std::filesystem::path& out, int pass_fd = -1);

// The wait status, or nothing when the process is still running after `patience`.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds patience);
// The exit status (-1 for a signal), or nothing when the process is still running.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds patience);

// Whether `condition` comes true within the patience, looking every 100 ms.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience);

// A virtual X server on a display number it picks itself, so that tests running side by side
// each have their own; stopped when destroyed.
class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool Running() const { return pid_ > 0; }
  const std::string& Name() const { return name_; }

 private:
  void Stop();
  pid_t pid_ = -1;
  std::string name_;
};

// The whole X screen, by xwd into `file`; nothing when that failed.
std::optional<Image> GrabScreen(const std::string& display, const std::filesystem::path& file);

}  // namespace orv::test
