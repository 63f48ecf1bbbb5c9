#include "platform/dos_names.h"

#include <dirent.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "platform/sjis.h"

namespace orv::platform {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::size_t kAliasStemBytes = 6;    // before "~N", as long-name file systems keep it
constexpr std::size_t kAliasNameBytes = 8;    // stem and "~N" together
constexpr std::size_t kAliasExtensionBytes = 3;
constexpr std::string_view kEmptyStem = "_";

bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes a DOS path cannot hold inside one name: separators, the drive colon, controls.
bool HoldableSingleByte(u8 b) { return b >= 0x20 && b != 0x7F && b != '\\' && b != '/' && b != ':'; }

// Every single-byte character of a Shift-JIS name (a trail byte is part of its pair).
bool DosPathCanHold(std::string_view sjis_name) {
  if (sjis_name.empty()) return false;
  for (std::size_t i = 0; i < sjis_name.size(); ++i) {
    const u8 b = static_cast<u8>(sjis_name[i]);
    if (IsLeadByte(b) && i + 1 < sjis_name.size()) {
      ++i;
    } else if (!HoldableSingleByte(b)) {
      return false;
    }
  }
  return true;
}

// Raw Shift-JIS bytes, as old archives hold them: every character has a code point and comes
// back as the same bytes.
bool IsShiftJis(std::string_view bytes) {
  const std::string utf8 = sjis::ToUtf8(bytes);
  if (utf8.find(kReplacementCharacter) != std::string::npos) return false;
  const std::optional<std::string> back = sjis::FromUtf8(utf8);
  return back && *back == bytes;
}

// Characters that an 8.3 name may hold besides letters, digits and double-byte characters.
bool IsAliasPunctuation(char c) {
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// The characters of a host name that an alias keeps, in Shift-JIS: ASCII letters in capitals,
// digits, the 8.3 punctuation, and what has a Shift-JIS form; the rest is left out.
std::string AliasCharacters(std::string_view host) {
  std::string kept;
  const bool utf8 = IsValidUtf8(host);
  for (std::size_t i = 0; i < host.size();) {
    const u8 b = static_cast<u8>(host[i]);
    const std::size_t length = utf8 ? sjis::Utf8SequenceLength(b) : 1;
    if (b < 0x80) {
      const char c = static_cast<char>(b);
      if (c >= 'a' && c <= 'z') kept.push_back(static_cast<char>(c - 'a' + 'A'));
      else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || IsAliasPunctuation(c)) kept.push_back(c);
    } else if (utf8) {
      const std::optional<std::string> sjis = sjis::FromUtf8(host.substr(i, length));
      if (sjis && DosPathCanHold(*sjis)) kept.append(*sjis);
    }
    i += length;
  }
  return kept;
}

// The first bytes of a Shift-JIS string, never half a double-byte character.
std::string FirstBytes(std::string_view sjis_text, std::size_t max) {
  std::size_t end = 0;
  while (end < sjis_text.size()) {
    const std::size_t step = IsLeadByte(static_cast<u8>(sjis_text[end])) ? 2 : 1;
    if (end + step > max) break;
    end += step;
  }
  return std::string(sjis_text.substr(0, end));
}

// Where a host name's extension begins: its last '.' that is not its first character.
std::size_t ExtensionDot(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  return (dot == std::string_view::npos || dot == 0) ? std::string_view::npos : dot;
}

struct AliasParts {
  std::string stem;
  std::string extension;  // without its '.'
};

AliasParts PartsOf(std::string_view host) {
  const std::size_t dot = ExtensionDot(host);
  std::string stem = FirstBytes(AliasCharacters(host.substr(0, dot)), kAliasStemBytes);
  std::string extension =
      dot == std::string_view::npos ? std::string() : FirstBytes(AliasCharacters(host.substr(dot + 1)), kAliasExtensionBytes);
  if (stem.empty()) stem = kEmptyStem;
  return {std::move(stem), std::move(extension)};
}

std::string Alias(const AliasParts& parts, int number) {
  const std::string tail = "~" + std::to_string(number);
  std::string alias = FirstBytes(parts.stem, kAliasNameBytes - tail.size()) + tail;
  if (!parts.extension.empty()) alias += "." + parts.extension;
  return alias;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const u8 lead = static_cast<u8>(text[i]);
    if (lead < 0x80) {  // most names are ASCII throughout
      ++i;
      continue;
    }
    const std::size_t length = sjis::Utf8SequenceLength(lead);
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<u8>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no characters.
    const u8 second = length > 1 ? static_cast<u8>(text[i + 1]) : 0;
    if (lead == 0xE0 && second < 0xA0) return false;
    if (lead == 0xED && second >= 0xA0) return false;
    if (lead == 0xF0 && second < 0x90) return false;
    if (lead == 0xF4 && second >= 0x90) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> OwnDosName(std::string_view host_name) {
  if (host_name.empty() || host_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::string> sjis;
  if (IsValidUtf8(host_name)) sjis = sjis::FromUtf8(host_name);
  else if (IsShiftJis(host_name)) sjis = std::string(host_name);
  if (!sjis || !DosPathCanHold(*sjis)) return std::nullopt;
  return sjis;
}

std::string FoldedDosName(std::string_view dos_name) {
  std::string folded(dos_name);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const u8 b = static_cast<u8>(folded[i]);
    if (IsLeadByte(b)) ++i;
    else if (b >= 'a' && b <= 'z') folded[i] = static_cast<char>(b - 'a' + 'A');
  }
  return folded;
}

FolderNames::FolderNames(std::vector<std::string> host_names) {
  // In the order of the names' bytes; the names are sorted by their places, which move cheaply.
  std::vector<u32> order(host_names.size());
  std::iota(order.begin(), order.end(), u32{0});
  std::sort(order.begin(), order.end(), [&](u32 a, u32 b) { return host_names[a] < host_names[b]; });
  entries_.reserve(host_names.size());
  // Own names first, UTF-8 before raw bytes: an archive's raw name that reads as the same
  // characters as a UTF-8 neighbour must not take that neighbour's name, so it gets an alias.
  for (const u32 i : order) entries_.push_back({std::move(host_names[i]), {}, false});
  exact_.reserve(entries_.size());
  std::vector<bool> utf8(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) utf8[i] = IsValidUtf8(entries_[i].host);
  bool unnamed = false;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (utf8[i] != (pass == 0)) continue;
      FolderEntry& entry = entries_[i];
      std::optional<std::string> dos = OwnDosName(entry.host);
      if (!dos || !exact_.try_emplace(*dos, i).second) {
        unnamed = true;
        continue;
      }
      entry.dos = std::move(*dos);
    }
  }
  if (!unnamed) return;
  GiveAliases();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].alias) exact_.emplace(entries_[i].dos, i);
  }
}

// The folded names are needed only when a name is not found as written: they are made then.
void FolderNames::Fold() const {
  if (folded_made_) return;
  folded_made_ = true;
  folded_.reserve(exact_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].dos.empty()) folded_.emplace(FoldedDosName(entries_[i].dos), i);  // keeps the first in order
  }
}

// In the search's order, each entry without a name of its own takes the lowest number of its
// stem and extension that no name of the folder has, without regard to case.
void FolderNames::GiveAliases() {
  std::unordered_set<std::string> taken;
  for (const FolderEntry& entry : entries_) {
    if (!entry.dos.empty()) taken.insert(FoldedDosName(entry.dos));
  }
  std::unordered_map<std::string, int> next_number;
  for (FolderEntry& entry : entries_) {
    if (!entry.dos.empty()) continue;
    const AliasParts parts = PartsOf(entry.host);
    int& number = next_number.try_emplace(parts.stem + "." + parts.extension, 1).first->second;
    for (; number <= kLastAliasNumber; ++number) {
      std::string alias = Alias(parts, number);
      if (taken.insert(FoldedDosName(alias)).second) {
        entry.dos = std::move(alias);
        entry.alias = true;
        break;
      }
    }
  }
}

FolderNames FolderNames::Read(const std::string& host_folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(host_folder.empty() ? "." : host_folder.c_str());
  if (!dir) return FolderNames();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && !IsPartialCopy(name)) names.emplace_back(name);
  }
  closedir(dir);
  return FolderNames(std::move(names));
}

const FolderEntry* FolderNames::FindExact(std::string_view dos_name) const {
  const auto exact = exact_.find(std::string(dos_name));
  return exact == exact_.end() ? nullptr : &entries_[exact->second];
}

const FolderEntry* FolderNames::Find(std::string_view dos_name) const {
  if (const FolderEntry* exact = FindExact(dos_name)) return exact;
  Fold();
  const auto folded = folded_.find(FoldedDosName(dos_name));
  return folded == folded_.end() ? nullptr : &entries_[folded->second];
}

const FolderEntry* FolderNames::FindHost(std::string_view host_name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), host_name,
                                   [](const FolderEntry& e, std::string_view name) { return e.host < name; });
  return (at != entries_.end() && at->host == host_name) ? &*at : nullptr;
}

}  // namespace orv::platform
