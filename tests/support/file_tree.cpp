#include "support/file_tree.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdio>

#include "support/run_orv.h"

namespace orv::test {
namespace fs = std::filesystem;

std::string ContentHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, "%016llx:%zu", static_cast<unsigned long long>(hash), bytes.size());
  return text;
}

namespace {

// A node that is not a file is never opened: a FIFO would hold the test up, a device is not ours
// to read.
std::string NodeType(const fs::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "gone";
  const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  if (S_ISCHR(st.st_mode)) return "character device " + numbers;
  if (S_ISBLK(st.st_mode)) return "block device " + numbers;
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  return "other";
}

}  // namespace

TreeState StateOf(const fs::path& folder) {
  TreeState state;
  std::error_code ec;
  // A folder this process may not open is shown, not entered.
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Lexically: a link is named by its own place, not by where it leads.
    const std::string name = it->path().lexically_relative(folder).string();
    if (it->is_symlink(ec)) state[name] = "link:" + fs::read_symlink(it->path(), ec).string();
    else if (it->is_directory(ec)) state[name] = "dir";
    else if (it->is_regular_file(ec)) state[name] = ContentHash(ReadFile(it->path()));
    else state[name] = NodeType(it->path());
  }
  return state;
}

}  // namespace orv::test

namespace orv::test {

TreeState WithChanges(TreeState before, const TreeState& changes) {
  for (const auto& [name, state] : changes) {
    if (state.empty()) before.erase(name);
    else before[name] = state;
  }
  return before;
}

}  // namespace orv::test
