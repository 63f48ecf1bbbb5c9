#pragma once
// Nodes that are not regular files, made in a test's scratch folder: what a program must never
// replace or write through. A device node needs root; its maker says when it could not.
#include <filesystem>

namespace orv::test {

// A character device with the numbers of /dev/null (1:3), never /dev/null itself. False when
// this process may not make one (not root): the caller skips with a note.
bool MakeNullDevice(const std::filesystem::path& path);
void MakeFifo(const std::filesystem::path& path);
// A listening Unix socket's node; the socket itself is closed at once, the node stays.
void MakeSocketNode(const std::filesystem::path& path);

}  // namespace orv::test
