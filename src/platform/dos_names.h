#pragma once
// The names a DOS program sees for the entries of a host folder, and the way back from a DOS
// name to the entry. An entry's DOS name is its own name in Shift-JIS when it has one (UTF-8
// with a Shift-JIS form, or the raw Shift-JIS bytes of an old archive); any other entry gets an
// alias in the 8.3 form that long-name file systems give (café.pi is CAF~1.PI), unique in its
// folder without regard to case.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

namespace orv::platform {

// A copy is written under this prefix in its destination folder until it is whole. The search
// never lists such a name, so a left-over of a killed run is never taken for a picture.
inline constexpr std::string_view kPartialCopyPrefix = ".orv-partial-";

// Aliases count up to this; a folder that would need more of one stem has no name for the rest.
inline constexpr int kLastAliasNumber = 999'999;

struct FolderEntry {
  std::string host;  // the host's bytes
  std::string dos;   // Shift-JIS; empty when the entry has no DOS name at all
  bool alias = false;
};

// The entries of one host folder with their DOS names, host names in bytewise order (the
// search's order). '.', '..' and partial copies are left out.
class FolderNames {
 public:
  FolderNames() = default;
  explicit FolderNames(std::vector<std::string> host_names);
  static FolderNames Read(const std::string& host_folder);

  const std::vector<FolderEntry>& Entries() const { return entries_; }
  // The entry that a DOS name names: the one with exactly that DOS name, or else the first in
  // order equal to it without regard to ASCII case. Nothing when none is.
  const FolderEntry* Find(std::string_view dos_name) const;
  // Only the entry with exactly this DOS name: what a create may reuse.
  const FolderEntry* FindExact(std::string_view dos_name) const;
  const FolderEntry* FindHost(std::string_view host_name) const;

 private:
  void GiveAliases();
  void Fold() const;

  std::vector<FolderEntry> entries_;
  std::unordered_map<std::string, std::size_t> exact_;           // DOS name -> entry
  mutable std::unordered_map<std::string, std::size_t> folded_;  // folded DOS name -> first entry
  mutable bool folded_made_ = false;
};

// The DOS name a host name has of its own: its Shift-JIS form, or its raw bytes when they are
// Shift-JIS and not UTF-8. Nothing when it has none, or when a DOS path could not hold it (a
// '\' or ':' would split it, a control character would act on the console).
std::optional<std::string> OwnDosName(std::string_view host_name);

// A DOS name with its ASCII letters in capitals; double-byte characters stay as they are (their
// trail byte may be a letter's code).
std::string FoldedDosName(std::string_view dos_name);

bool IsValidUtf8(std::string_view text);

// Whether a name is one of the copy's temporary files.
inline bool IsPartialCopy(std::string_view host_name) { return host_name.starts_with(kPartialCopyPrefix); }

}  // namespace orv::platform
