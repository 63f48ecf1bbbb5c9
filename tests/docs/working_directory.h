#pragma once
// The docs suites work in a fresh directory of their own, so that relative DOS names (and a
// bare drive such as "A:", the current directory) land in it.
#include <filesystem>

#include "support/run_orv.h"

namespace orv::test {

class InFreshDirectory {
 public:
  InFreshDirectory() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~InFreshDirectory() { std::filesystem::current_path(previous_); }
  InFreshDirectory(const InFreshDirectory&) = delete;
  InFreshDirectory& operator=(const InFreshDirectory&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

}  // namespace orv::test
