#include "front/file_names.h"

#include "platform/file_layer.h"

namespace orv::front {
namespace {

// The path without its extension, with another one.
std::optional<PathString> WithExtension(std::string_view path, std::string_view extension) {
  const platform::SplitParts parts = platform::SplitPath(path);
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

std::optional<PathString> DocumentName(std::string_view path) { return WithExtension(path, kDocumentExtension); }

}  // namespace orv::front
