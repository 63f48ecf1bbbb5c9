// Preloaded into a program under test, this makes every file system look like a network one
// that reports a failed write only when the file is closed: fstatfs says NFS, and the close of a
// file that has no name yet (an unnamed aside file) closes it and fails with EIO.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

constexpr long kNfs = 0x6969;

template <typename Call>
Call Next(const char* symbol) {
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int fstatfs(int fd, struct statfs* fs) {
  const int result = Next<int (*)(int, struct statfs*)>("fstatfs")(fd, fs);
  if (result == 0) fs->f_type = kNfs;
  return result;
}

int fstatfs64(int fd, struct statfs64* fs) {
  const int result = Next<int (*)(int, struct statfs64*)>("fstatfs64")(fd, fs);
  if (result == 0) fs->f_type = kNfs;
  return result;
}

int close(int fd) {
  struct stat st;
  const bool unnamed = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
  const int result = Next<int (*)(int)>("close")(fd);
  if (result != 0 || !unnamed) return result;
  errno = EIO;
  return -1;
}

}  // extern "C"
