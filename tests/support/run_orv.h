#pragma once
// Running the built program, as a user would, for the end-to-end suites.
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct RunResult {
  int status = -1;      // exit status, or -1 when it did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
};

// Runs build/orv with these arguments in a working directory; gives up (and fails) after
// `timeout_seconds`.
RunResult RunOrv(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                 int timeout_seconds = 60);

// Runs any program (the first argument, a path) the same way.
RunResult RunCommand(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {},
                     int timeout_seconds = 60);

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

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orv::test
