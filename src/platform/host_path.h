#pragma once
// The pieces of a DOS path and of a host path that the file services take apart and put
// together: the drive, the parts between separators (a Shift-JIS trail byte 5Ch is none), the
// conversion of a part to the host's encoding, and text for lines about paths on standard error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::platform::host_path {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // what ToUtf8 gives for no character

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsDosSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }
inline bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// A DOS path's drive letter ('A' to 'Z'), when it starts with one, and the rest.
struct DriveSplit {
  int drive = -1;  // index 0-25, or -1
  std::string_view rest;
};
DriveSplit SplitDrive(std::string_view name);

// The parts of a Shift-JIS path between its separators ('\\', '/', and a ':' past the drive,
// which no DOS name holds); a trail byte 5Ch belongs to its character. Empty parts are dropped.
struct PathParts {
  std::vector<std::string_view> parts;
  bool absolute = false;
  bool trailing_separator = false;
};
PathParts SplitParts(std::string_view rest);

// The name in the host's encoding; nothing when it holds a byte sequence that is no character
// or a NUL, which no host name can hold.
std::optional<std::string> ToHostEncoding(std::string_view sjis_name);

std::string Join(const std::string& directory, std::string_view name);
bool Exists(const std::string& path);       // as an entry, a dangling link included
bool IsDirectory(const std::string& path);  // after links

// Text for a line on the host's standard error, as the terminal mirror shows text: whole UTF-8
// characters pass; controls (C0, DEL, C1, and the bidirectional embeddings, overrides and
// isolates, which would make a line read backwards) and bytes that are no character become
// `shown_for_control`. The one sanitiser of every line the programs write to a terminal.
std::string Printable(std::string_view text, std::string_view shown_for_control = kReplacementCharacter);

}  // namespace orv::platform::host_path
