// Preloaded into a program under test, this makes every file system look like one that makes no
// unnamed files (O_TMPFILE refused, as FAT or an old kernel refuses it), so that a test sees the
// named aside files that such a system gets.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int OpenAtThrough(const char* symbol, int folder, const char* path, int flags, va_list modes) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(modes, int)) : 0;
  return reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, symbol))(folder, path, flags, mode);
}

}  // namespace

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = OpenAtThrough("openat", folder, path, flags, modes);
  va_end(modes);
  return fd;
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list modes;
  va_start(modes, flags);
  const int fd = OpenAtThrough("openat64", folder, path, flags, modes);
  va_end(modes);
  return fd;
}

}  // extern "C"
