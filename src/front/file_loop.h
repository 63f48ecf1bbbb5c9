#pragma once
// The loop over the files that match the pattern, in graphics mode.
#include "front/settings.h"

namespace orv::front {

// The directory search admits every kind of entry: read-only, hidden, system, volume label,
// directory and archive.
inline constexpr u8 kSearchAttributes = platform::attribute::kAll;
inline constexpr std::string_view kEraseDisplay = "\x1B[2J";
inline constexpr std::string_view kTitleSeparator = "\t";  // the comment follows it

// Shows every match of the Settings' Patterns, one pattern after the other, each under its
// title line, then sets the end brightness for /k and the video mode the program started in.
void ViewFiles(Program& program);

}  // namespace orv::front
