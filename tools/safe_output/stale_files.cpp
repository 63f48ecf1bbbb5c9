#include "safe_output/stale_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_output/aside_file.h"

namespace orv::safe_output {
namespace {

// Whether the entry is a file of an earlier run: a regular file that no one holds locked, still
// under that name once its lock is taken (a writer renames its file into place while holding it).
bool Removable(int folder, const char* name) {
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat open_file, named;
  const bool stale = fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                     fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == open_file.st_ino &&
                     named.st_dev == open_file.st_dev && unlinkat(folder, name, 0) == 0;
  close(fd);
  return stale;
}

}  // namespace

int RemoveStaleFiles(const std::string& folder, std::string_view prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (IsTemporaryName(entry->d_name, prefix) && Removable(dirfd(dir), entry->d_name)) ++removed;
  }
  closedir(dir);
  return removed;
}

std::string StaleFilesRemoved(int count) {
  return "removed " + std::to_string(count) + " temporary file" + (count == 1 ? "" : "s") + " that an earlier run left";
}

}  // namespace orv::safe_output
