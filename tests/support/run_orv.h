#pragma once
// Running the built program, as a user would, for the end-to-end suites.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

struct RunResult {
  int status = -1;      // exit status, or -1 when it did not exit normally
  int signal = 0;       // the signal that ended the process, when one did
  std::string out;      // standard output
  std::string err;      // standard error
};

// A signal sent to the program this long after it started.
struct SignalAfter {
  int signal;
  std::chrono::milliseconds delay;
};

// Runs build/orv with these arguments in a working directory; gives up (and fails) after
// `timeout_seconds`.
RunResult RunOrv(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                 int timeout_seconds = 60, std::optional<SignalAfter> send = std::nullopt);

// The program under test: build/orv, or the build that ORV_TEST_BINARY names, to see a test fail
// on it.
std::string OrvBinary();

struct RunLimits {
  std::filesystem::path cwd;
  int timeout_seconds = 60;
  long file_size_limit = 0;  // bytes a file may grow to (0: no limit); beyond it writes fail
  std::optional<SignalAfter> send;
};

// Any built program (build/pi2png, build/pi-write) the same way.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunLimits& limits = {});

// A fresh directory under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// What the terminal holds after a run that wrote `mirror`: the run leaves it at the start of a
// line, so a line end follows text that did not end one.
std::string AtRunEnd(std::string mirror);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orv::test
