#include "platform/dos.h"
// The DOS paths of host paths and the way back: drive letters of their own, exact names, and
// the parts looked up by their DOS names (aliases, other cases).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host_path.h"
#include "platform/sjis.h"

namespace orv::platform {

using namespace host_path;

namespace {
// Before a relative path whose first character would make the program take it for an option.
constexpr std::string_view kCurrentFolderPrefix = "./";
}  // namespace

// The DOS name converted as it is, without looking anything up: what an exact name is.
std::optional<std::string> Dos::ExactHostPath(std::string_view name) const {
  if (name.size() > kPathMax) return std::nullopt;
  const DriveSplit split = SplitDrive(name);
  const std::string& folder = split.drive >= 0 ? drives_[static_cast<std::size_t>(split.drive)] : drives_[0];
  const bool substituted = split.drive >= 0 && !folder.empty();
  std::string_view rest = split.rest;
  if (substituted) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  }
  std::optional<std::string> utf8 = ToHostEncoding(rest);
  if (!utf8) return std::nullopt;
  for (char& c : *utf8) {
    if (c == '\\' || c == ':') c = '/';  // in UTF-8 these bytes are always the characters
  }
  if (substituted) return utf8->empty() ? folder : Join(folder, *utf8);
  return *utf8;
}

std::optional<std::string> Dos::Resolve(std::string_view name, Lookup lookup) const {
  if (name.size() > kPathMax || name.find('\0') != std::string_view::npos) return std::nullopt;
  const DriveSplit split = SplitDrive(name);
  const std::string* folder = split.drive >= 0 ? &drives_[static_cast<std::size_t>(split.drive)] : nullptr;
  const bool substituted = folder && !folder->empty();
  const PathParts parts = SplitParts(split.rest);
  std::string path = substituted ? *folder : (parts.absolute ? "/" : "");
  bool walking = true;  // below a part that does not exist nothing is looked up
  for (std::size_t i = 0; i < parts.parts.size(); ++i) {
    const std::string_view part = parts.parts[i];
    const std::optional<std::string> utf8 = ToHostEncoding(part);
    if (part == "." || part == ".." || (walking && utf8 && host_files_.Exists(Join(path, *utf8)))) {
      path = Join(path, utf8 ? *utf8 : std::string(part));
      continue;
    }
    if (walking) {
      const FolderNames& names = Folder(path);
      const bool last = i + 1 == parts.parts.size();
      const FolderEntry* entry = (lookup == Lookup::kCreate && last) ? names.FindExact(part) : names.Find(part);
      if (entry) {
        path = Join(path, entry->host);
        continue;
      }
    }
    if (!utf8) return std::nullopt;  // no host name could be written for it
    path = Join(path, *utf8);
    walking = false;
  }
  if (parts.parts.empty()) return path.empty() ? (split.rest.empty() && split.drive < 0 ? "" : ".") : path;
  if (parts.trailing_separator) path += '/';
  return path;
}

std::optional<std::string> Dos::HostPath(std::string_view name) const { return Resolve(name, Lookup::kExisting); }

bool Dos::IsFolder(std::string_view name) const {
  const std::optional<std::string> path = HostPath(name);
  return path && host_files_.IsFolder(*path);
}

const std::string& Dos::SubstitutedFolder(char drive) const {
  static const std::string kNone;
  if (!IsAsciiLetter(drive)) return kNone;
  return drives_[static_cast<std::size_t>((drive | 0x20) - 'a')];
}

std::optional<char> Dos::SubstituteDrive(const std::string& host_folder) {
  for (char letter = kFirstSubstituteDrive; letter <= kLastSubstituteDrive; ++letter) {
    std::string& folder = drives_[static_cast<std::size_t>(letter - 'A')];
    if (folder == host_folder) return letter;
    if (folder.empty()) {
      folder = host_folder;
      return letter;
    }
  }
  return std::nullopt;
}

// A host folder (empty, or ending in '/') in DOS form, part by part: each part's own DOS name,
// or, when aliases are allowed, its alias in its parent folder. Nothing when a part has neither.
std::optional<std::string> Dos::DosFolderPath(const std::string& host_folder, bool aliases) const {
  std::string dos;
  std::string host;
  std::string_view rest = host_folder;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    std::optional<std::string> own = (part.empty() || part == "." || part == "..") ? std::string(part) : OwnDosName(part);
    if (!own && aliases) {
      const FolderEntry* entry = Folder(host).FindHost(part);
      if (entry && !entry->dos.empty()) own = entry->dos;
    }
    if (!own) return std::nullopt;
    dos += *own + "/";
    host += std::string(part) + "/";
  }
  return dos;
}

std::optional<std::string> Dos::DosPath(std::string_view host_path) {
  if (host_path.empty() || host_path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::size_t slash = host_path.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view() : host_path.substr(0, slash + 1));
  const std::string_view last = slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);

  std::optional<std::string> dos_last = last.empty() ? std::string() : OwnDosName(last);
  if (!dos_last && !HasWildcard(last)) {
    const FolderEntry* entry = Folder(folder).FindHost(last);
    if (entry && !entry->dos.empty()) dos_last = entry->dos;
  }
  if (!dos_last) return std::nullopt;

  std::optional<std::string> dos_folder = DosFolderPath(folder, false);
  if (!dos_folder) {
    const std::string substituted = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    if (const std::optional<char> drive = SubstituteDrive(substituted)) return std::string{*drive, ':'} + *dos_last;
    dos_folder = DosFolderPath(folder, true);
    if (!dos_folder) return std::nullopt;
  }
  std::string dos = *dos_folder + *dos_last;
  if (dos.starts_with('/')) dos = "Z:" + dos;
  if (dos.starts_with('-')) dos.insert(0, kCurrentFolderPrefix);
  if (dos.size() > kPathMax) return std::nullopt;
  return dos;
}

std::optional<std::string> Dos::HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* account = getpwuid(getuid());
    home = account != nullptr ? account->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0') return std::nullopt;
  return DosPath(home);
}

std::string Dos::ShownPath(std::string_view dos_path) const {
  const DriveSplit split = SplitDrive(dos_path);
  const std::string* folder = split.drive >= 0 ? &drives_[static_cast<std::size_t>(split.drive)] : nullptr;
  std::string shown;
  std::string_view rest = split.rest;
  if (folder && !folder->empty()) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    shown = *folder;
    if (!rest.empty() && !shown.ends_with('/')) shown += '/';
  } else if (split.drive >= 0 && !(rest.starts_with('/') || rest.starts_with('\\'))) {
    shown = std::string(dos_path.substr(0, 2));  // "A:name" is a DOS spelling the user typed
  }
  // An alias stands for a name the user knows by its host spelling.
  const PathParts parts = SplitParts(rest);
  if (!parts.parts.empty() && !parts.trailing_separator) {
    const std::string_view last = parts.parts.back();
    const std::size_t last_start = static_cast<std::size_t>(last.data() - rest.data());
    const std::optional<std::string> host_folder = Resolve(dos_path.substr(0, dos_path.size() - last.size()), Lookup::kExisting);
    const FolderEntry* entry = host_folder ? Folder(*host_folder).FindExact(last) : nullptr;
    if (entry && entry->alias) return Printable(shown + sjis::ToUtf8(rest.substr(0, last_start)) + entry->host);
  }
  return Printable(shown + sjis::ToUtf8(rest));
}

}  // namespace orv::platform
