/*
 * Records a folder tree as a map from relative path to contents, so two states compare with plain
 * map equality. StateOf walks the tree and has ContentHash sum up whatever is neither a link nor a
 * directory.
 */
#include "support/file_tree.h"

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

TreeState StateOf(const fs::path& folder) {
  TreeState state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = fs::relative(it->path(), folder, ec).string();
    // The link test comes first because is_directory follows links, and a link to a folder would
    // otherwise be recorded as "dir".
    if (it->is_symlink(ec)) state[name] = "link:" + fs::read_symlink(it->path(), ec).string();
    else if (it->is_directory(ec)) state[name] = "dir";
    else state[name] = ContentHash(ReadFile(it->path()));
  }
  return state;
}

}  // namespace orv::test
