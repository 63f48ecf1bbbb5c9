/*
 * Takes DOS paths apart and builds host paths and printable text from the pieces. A name is split
 * from its drive, then into parts while still in Shift-JIS, where character boundaries decide
 * which bytes are separators; each part can then be converted and joined to a host directory. The
 * split results are views into the caller's text, which must outlive them.
 */
#include "platform/host_path.h"

#include <sys/stat.h>

#include "platform/dos_names.h"
#include "platform/sjis.h"

namespace orv::platform::host_path {

DriveSplit SplitDrive(std::string_view name) {
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    // Setting bit 20h folds the case: 'C' (43h) becomes 'c' (63h), index 2.
    return {(name[0] | 0x20) - 'a', name.substr(2)};
  }
  return {-1, name};
}

PathParts SplitParts(std::string_view rest) {
  PathParts split;
  split.absolute = !rest.empty() && IsDosSeparator(rest.front());
  std::size_t start = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // In 95h 5Ch the second byte looks like a backslash but belongs to the character, so both are
    // stepped over. A lead byte at the very end has no trail byte and counts as an ordinary one.
    if (IsLeadByte(static_cast<u8>(rest[i])) && i + 1 < rest.size()) {
      ++i;
      continue;
    }
    if (!IsDosSeparator(rest[i])) continue;
    if (i > start) split.parts.push_back(rest.substr(start, i - start));
    start = i + 1;
    // Each separator overwrites this, so the last one decides: "a/" gives true, "a/b" false.
    split.trailing_separator = i + 1 == rest.size();
  }
  if (start < rest.size()) split.parts.push_back(rest.substr(start));
  return split;
}

std::optional<std::string> ToHostEncoding(std::string_view sjis_name) {
  if (sjis_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string utf8 = sjis::ToUtf8(sjis_name);
  // One character that could not be converted refuses the whole name, rather than letting an
  // altered name reach the host.
  if (utf8.find(kReplacementCharacter) != std::string::npos) return std::nullopt;
  return utf8;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

namespace {

// U+202A-U+202E (embeddings, overrides and their end) and U+2066-U+2069 (isolates), in UTF-8.
bool IsBidirectionalControl(std::string_view character) {
  if (character.size() != 3 || static_cast<u8>(character[0]) != 0xE2) return false;
  const u8 second = static_cast<u8>(character[1]), third = static_cast<u8>(character[2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

bool IsControl(std::string_view character) {
  const u8 lead = static_cast<u8>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F are C2h 80h to C2h 9Fh in UTF-8.
  const bool c1 = character.size() == 2 && lead == 0xC2 && static_cast<u8>(character[1]) <= 0x9F;
  return c1 || IsBidirectionalControl(character);
}

}  // namespace

std::string Printable(std::string_view text, std::string_view shown_for_control) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const u8 lead = static_cast<u8>(text[i]);
    if (lead >= 0x80) {
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // A length of 0 marks a malformed or cut-off sequence. Just one byte is then replaced, so
      // reading resumes at the next byte and a good character after it survives.
      if (i + length > text.size() || !IsValidUtf8(text.substr(i, length))) length = 0;
    }
    // The length test comes first because IsControl reads the first byte and needs a non-empty
    // slice.
    if (length == 0 || IsControl(text.substr(i, length))) {
      shown.append(shown_for_control);
      i += length == 0 ? 1 : length;
      continue;
    }
    shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orv::platform::host_path
