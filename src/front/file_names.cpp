#include "front/file_names.h"

#include "platform/file_layer.h"

namespace orv::front {
namespace {

constexpr char kDot = '.';
constexpr char kFolderSeparator = '/';
constexpr std::string_view kAllEntries = "*";

// Where the name part begins: after the directory that SplitPath finds, which steps over
// Shift-JIS characters, so that a trail byte 5Ch does not count as a separator. A '.' is never
// a trail byte, so the name part can be searched byte by byte.
std::size_t FirstDotOfName(std::string_view path) {
  const std::size_t name_start = platform::SplitPath(path).dir.size();
  return path.find(kDot, name_start);
}

}  // namespace

PathString PatternWithExtension(std::string_view pattern) {
  PathString result(pattern.substr(0, FirstDotOfName(pattern)));
  result.Append(kImageExtension);
  return result;
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

PathString FolderPattern(std::string_view folder) {
  PathString result(folder);
  if (platform::SplitPath(folder).dir.size() != folder.size()) result.Append(kFolderSeparator);
  result.Append(kAllEntries);
  return result;
}

PathString DocumentName(std::string_view path) {
  const std::size_t dot = FirstDotOfName(path);
  PathString result(path.substr(0, dot == std::string_view::npos ? dot : dot + 1));
  if (dot == std::string_view::npos) result.Append(kDot);
  result.Append(kDocumentExtension);
  return result;
}

}  // namespace orv::front
