// Preloaded into a program under test, this moves the folder of the first file that the program
// links in to FOLDER.old right after the link, as a user who moves a folder away during a run
// would; with ORV_TEST_NEW_FOLDER=1 an empty folder takes its place.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static bool moved = false;
  using LinkAt = int (*)(int, const char*, int, const char*, int);
  const int result = reinterpret_cast<LinkAt>(dlsym(RTLD_NEXT, "linkat"))(from_folder, from, to_folder, to, flags);
  if (result != 0 || moved) return result;
  moved = true;
  char link[64], folder[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", to_folder);
  const ssize_t n = to_folder == AT_FDCWD ? -1 : readlink(link, folder, sizeof folder - 8);
  if (n <= 0) return result;
  folder[n] = '\0';
  char old_folder[sizeof folder + 8];
  snprintf(old_folder, sizeof old_folder, "%s.old", folder);
  rename(folder, old_folder);
  const char* replace = getenv("ORV_TEST_NEW_FOLDER");
  if (replace && strcmp(replace, "1") == 0) mkdir(folder, 0777);
  return result;
}
