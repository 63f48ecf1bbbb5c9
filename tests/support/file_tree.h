#pragma once
// What a folder holds, to compare before and after a run: each entry by its path relative to
// the folder, with a hash of a file's bytes, a link's target, or "dir".
#include <filesystem>
#include <map>
#include <string>

namespace orv::test {

using TreeState = std::map<std::string, std::string>;

TreeState StateOf(const std::filesystem::path& folder);

// A hash of bytes, as the state shows a file's contents.
std::string ContentHash(std::string_view bytes);

}  // namespace orv::test
