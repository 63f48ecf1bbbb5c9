#pragma once
// The names the front end makes from others: the search pattern with its ".pi" and an image's
// document name.
#include <string_view>

#include "platform/types.h"

namespace orv::front {

inline constexpr std::string_view kImageExtension = ".pi";
inline constexpr std::string_view kDocumentExtension = "doc";  // after the name's first '.'

// The pattern with its extension made ".pi": cut before the first '.' of its name part (after
// the last '\', '/' or ':'), then ".pi" appended.
PathString PatternWithExtension(std::string_view pattern);

// Whether a pattern holds '*' or '?'.
bool HasWildcard(std::string_view pattern);
// '\' and '/', both of which separate folders.
bool IsSeparator(char c);

// A folder's pattern for all its entries: the folder, a separator unless it ends in one, '*'.
PathString FolderPattern(std::string_view folder);

// The path cut after the first '.' of its name part, then "doc"; a name part without a '.'
// gets ".doc".
PathString DocumentName(std::string_view path);

}  // namespace orv::front
