#include "front/file_names.h"

#include "platform/file_layer.h"

namespace orv::front {
namespace {

constexpr char kFolderSeparator = '/';
constexpr std::string_view kAllEntries = "*";

// The path without its extension, with another one.
std::optional<PathString> WithExtension(std::string_view path, std::string_view extension) {
  const platform::SplitParts parts = platform::SplitPath(path);
  // The old extension is dropped, so it does not count; a result of exactly kPathMax still fits.
  if (parts.dir.size() + parts.name.size() + extension.size() > kPathMax) return std::nullopt;
  PathString result(parts.dir);
  result.Append(parts.name);
  result.Append(extension);
  return result;
}

}  // namespace

std::optional<PathString> PatternWithExtension(std::string_view pattern) {
  return WithExtension(pattern, kImageExtension);
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

std::optional<PathString> FolderPattern(std::string_view folder) {
  // True when no name follows the directory part; an empty folder passes too, and gives a bare
  // "*".
  const bool ends_in_separator = platform::SplitPath(folder).dir.size() == folder.size();
  if (folder.size() + (ends_in_separator ? 0 : 1) + kAllEntries.size() > kPathMax) return std::nullopt;
  PathString result(folder);
  if (!ends_in_separator) result.Append(kFolderSeparator);
  result.Append(kAllEntries);
  return result;
}

std::optional<PathString> DocumentName(std::string_view path) { return WithExtension(path, kDocumentExtension); }

}  // namespace orv::front
