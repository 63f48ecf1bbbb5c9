#pragma once
// pi2png's command line.
#include <optional>
#include <string>
#include <vector>

#include "pi2png/batch.h"

namespace orv::pi2png {

struct CommandLine {
  enum class Action { kConvert, kThumbnail, kHelp, kVersion, kUsageError } action = Action::kConvert;
  BatchRequest batch;
  int thumbnail_size = 0;
  std::string error;  // for kUsageError
};

// `arguments` without the program name; `default_jobs` is -j's default (the cores).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, int default_jobs);

extern const char kUsage[];

}  // namespace orv::pi2png
