#pragma once
// The names the front end makes from others: the search pattern with its ".pi" and an image's
// document name. Both cut the name part at its last '.' that is not its first character, as
// SplitPath does: my.photo.pi keeps its name, .hidden is a name without an extension.
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace orv::front {

inline constexpr std::string_view kImageExtension = ".pi";
inline constexpr std::string_view kDocumentExtension = ".doc";

// The pattern with its extension made ".pi". Nothing when that is longer than a path can be:
// cut, it would be another pattern.
std::optional<PathString> PatternWithExtension(std::string_view pattern);

// Whether a pattern holds '*' or '?'.
bool HasWildcard(std::string_view pattern);

// A folder's pattern for all its entries: the folder, a separator unless it ends in one, '*'.
// Nothing when that does not fit a path.
std::optional<PathString> FolderPattern(std::string_view folder);

// The path with its extension made ".doc" (a name part without one gets ".doc" appended).
// Nothing when that does not fit a path.
std::optional<PathString> DocumentName(std::string_view path);

}  // namespace orv::front
