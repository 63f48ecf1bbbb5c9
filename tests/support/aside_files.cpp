#include "support/aside_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace orv::test {

namespace fs = std::filesystem;

namespace {

// The kernel shows an unnamed file open at a descriptor as "FOLDER/#INODE (deleted)".
bool HoldsUnnamedFile(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  const std::string in_folder = fs::canonical(folder, ec).string() + "/#";
  if (ec) return false;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with(in_folder) && target.ends_with(" (deleted)")) return true;
  }
  return false;
}

}  // namespace

bool WritingAside(pid_t pid, const fs::path& folder, std::string_view prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with(prefix)) return true;
  return HoldsUnnamedFile(pid, folder);
}

namespace {

// A sanitizer's runtime would otherwise refuse to come after a preloaded library.
std::string SanitizerOptionsForPreload() {
  const char* options = getenv("ASAN_OPTIONS");
  return std::string(options ? options : "") + ":verify_asan_link_order=0";
}

}  // namespace

void WithoutUnnamedFiles() {
  setenv("LD_PRELOAD", ORV_NO_UNNAMED_FILES, 1);
  setenv("ASAN_OPTIONS", SanitizerOptionsForPreload().c_str(), 1);
}

std::vector<std::string> Preloaded(const char* library) {
  return {std::string("LD_PRELOAD=") + library, "ASAN_OPTIONS=" + SanitizerOptionsForPreload()};
}

}  // namespace orv::test
