#pragma once
// What a folder holds, to compare before and after a run: each entry by its path relative to
// the folder, with a hash of a file's bytes, a link's target, "dir", or the type of another node
// ("fifo", "character device 1:3", "socket").
#include <filesystem>
#include <map>
#include <string>

namespace orv::test {

using TreeState = std::map<std::string, std::string>;

TreeState StateOf(const std::filesystem::path& folder);

// A hash of bytes, as the state shows a file's contents.
std::string ContentHash(std::string_view bytes);

}  // namespace orv::test

namespace orv::test {

// `before` with the entries of `changes` put in (an empty value: the entry is gone), to compare
// with the state after a run.
TreeState WithChanges(TreeState before, const TreeState& changes);

}  // namespace orv::test
