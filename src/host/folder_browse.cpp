#include "host/folder_browse.h"

#include <algorithm>
#include <optional>

#include "front/command_line.h"
#include "front/file_loop.h"
#include "front/file_names.h"
#include "platform/file_layer.h"

namespace orv::host {
namespace {

// The one parameter that names a picture: its index, when there is exactly one and it is no
// folder and, unless names are exact, no pattern.
std::optional<std::size_t> NamedPicture(const platform::Machine& pc, const std::vector<std::string>& parameters) {
  std::optional<std::size_t> named;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (front::IsOptionParameter(parameters[i])) continue;
    if (named) return std::nullopt;
    named = i;
  }
  if (!named) return std::nullopt;
  const std::string& name = parameters[*named];
  if (pc.dos.IsFolder(name) || (!pc.ExactNames() && front::HasWildcard(name))) return std::nullopt;
  return named;
}

// The name of the entry the parameter names, as the search gives it: an exact name is itself;
// a pattern's is the entry its extension rule finds (its case as it is on disk).
std::optional<PathString> EntryName(platform::Machine& pc, std::string_view parameter) {
  const std::size_t folder_length = platform::SplitPath(parameter).dir.size();
  if (pc.ExactNames()) return PathString(parameter.substr(folder_length));
  const std::optional<PathString> pattern = front::PatternWithExtension(parameter);
  if (!pattern) return std::nullopt;
  platform::SearchRecord record;
  pc.dos.SetTransferRecord(&record);
  const u16 error = pc.dos.FindFirst(pattern->View(), front::kSearchAttributes);
  pc.dos.SetTransferRecord(nullptr);  // the record goes; the program sets its own
  if (error != platform::dos_error::kNone) return std::nullopt;
  return record.name;
}

// Every picture the search finds in the folder, in its order; folders are passed over.
std::vector<PathString> PicturesIn(platform::Machine& pc, const std::string& folder) {
  const std::string pattern = folder + "*" + std::string(front::kImageExtension);
  std::vector<PathString> names;
  if (pattern.size() > kPathMax) return names;  // cut, it would search another folder
  platform::SearchRecord record;
  pc.dos.SetTransferRecord(&record);
  for (u16 error = pc.dos.FindFirst(pattern, front::kSearchAttributes); error == platform::dos_error::kNone;
       error = pc.dos.FindNext()) {
    if (!(record.attribute & platform::attribute::kDirectory)) names.push_back(record.name);
    pc.dos.SetTransferRecord(&record);
  }
  pc.dos.SetTransferRecord(nullptr);
  return names;
}

// The pictures after the named one: after its own entry, or, for a file the search does not
// find (one named without ".pi"), after where its name sorts.
std::vector<PathString> Following(const std::vector<PathString>& pictures, const PathString& named) {
  auto same = [&](const PathString& p) { return p.View() == named.View(); };
  auto after = [&](const PathString& p) { return p.View() > named.View(); };
  auto first = std::find_if(pictures.begin(), pictures.end(), same);
  if (first != pictures.end()) ++first;
  else first = std::find_if(pictures.begin(), pictures.end(), after);
  return {first, pictures.end()};
}

}  // namespace

std::vector<std::string> BrowseFolder(platform::Machine& pc, std::vector<std::string> parameters) {
  const std::optional<std::size_t> named = NamedPicture(pc, parameters);
  if (!named) return parameters;
  const std::string folder(platform::SplitPath(parameters[*named]).dir.View());
  const std::optional<PathString> entry = EntryName(pc, parameters[*named]);
  if (!entry) return parameters;
  parameters[*named] = folder + std::string(entry->View());
  std::vector<std::string> followers;
  for (const PathString& name : Following(PicturesIn(pc, folder), *entry)) followers.push_back(folder + std::string(name.View()));
  parameters.insert(parameters.begin() + static_cast<std::ptrdiff_t>(*named) + 1, followers.begin(), followers.end());
  pc.SetExactNames(true);
  return parameters;
}

}  // namespace orv::host
