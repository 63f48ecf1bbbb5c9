#pragma once
// The usage text, shown when the command line cannot be used.
#include <array>
#include <string_view>

#include "platform/machine.h"

namespace orv::front {

inline constexpr int kUsageLines = 10;

// The ten lines, without their line ends, as the console receives them (Shift-JIS).
const std::array<std::string_view, kUsageLines>& UsageText();

// Writes the usage text and ends the program with exit code 0.
[[noreturn]] void ShowUsage(platform::Machine& pc);

}  // namespace orv::front
