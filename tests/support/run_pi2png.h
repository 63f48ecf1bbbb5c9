#pragma once
// Running build/pi2png as a user would, and pngcheck on what it wrote.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_orv.h"

namespace orv::test {

inline RunResult RunPi2png(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                           long file_size_limit = 0) {
  return RunProgram(ORV_PI2PNG, args, {.cwd = cwd, .timeout_seconds = 60, .file_size_limit = file_size_limit});
}

// pngcheck's verdict on a file. Without pngcheck (scripts/setup.sh installs it) the check fails
// rather than passing unseen.
inline bool PngcheckAccepts(const std::filesystem::path& png) {
  static const bool installed = RunProgram("/bin/sh", {"-c", "command -v pngcheck"}).status == 0;
  if (!installed) {
    ADD_FAILURE() << "pngcheck is not installed (scripts/setup.sh installs it)";
    return false;
  }
  return RunProgram("/bin/sh", {"-c", "pngcheck -q \"$0\"", png.string()}).status == 0;
}

}  // namespace orv::test
