/*
 * Works out what a path or an open descriptor leads to, and whether that may be written. Inspect
 * looks at the name itself and follows it only when it is a link. Refusal then judges from the
 * filled Target alone, with no further system call, so its answer is only as fresh as that look.
 */
#include "safe_output/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

namespace orv::safe_output {
namespace {

constexpr unsigned kPermissionBits = 07777;

}  // namespace

Kind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return Kind::kRegular;
  if (S_ISDIR(mode)) return Kind::kFolder;
  if (S_ISFIFO(mode)) return Kind::kFifo;
  if (S_ISCHR(mode)) return Kind::kCharacterDevice;
  if (S_ISBLK(mode)) return Kind::kBlockDevice;
  if (S_ISSOCK(mode)) return Kind::kSocket;
  return Kind::kOther;
}

namespace {

Target FromStat(const struct stat& st) {
  return {KindOf(st.st_mode), true, {st.st_dev, st.st_ino}, static_cast<unsigned>(st.st_mode) & kPermissionBits, st.st_size};
}

constexpr int kMostLinks = 40;  // as the kernel follows them

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root keeps its slash: "/a" gives "/", while "/a/b" gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the chain of links from `path` reaches into /proc.
bool LeadsIntoProc(std::string path) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    // readlink cuts a long target without an error, so a full buffer may hold only part of one and
    // is not followed.
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) return false;
    // A relative target counts from the folder of the link, not from the working directory.
    path = target[0] == '/' ? std::string(target, static_cast<std::size_t>(n))
                            : FolderOf(path) + "/" + std::string(target, static_cast<std::size_t>(n));
    if (path.starts_with("/proc/")) return true;
  }
  return false;
}

}  // namespace

// The name's own entry first: a name that is no link (most often one that is not there yet) is
// known in one call.
Target Inspect(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) return FromStat(st);
  Target target;
  // When this fails the kind stays kAbsent, and the next line still records that the name is
  // taken.
  if (stat(path.c_str(), &st) == 0) target = FromStat(st);
  target.entry_exists = true;
  target.into_proc = LeadsIntoProc(path);
  return target;
}

Target InspectDescriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0) return FromStat(st);
  return {};
}

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kAbsent: return "absent";
    case Kind::kRegular: return "a regular file";
    case Kind::kFolder: return "a folder";
    case Kind::kFifo: return "a FIFO";
    case Kind::kCharacterDevice: return "a character device";
    case Kind::kBlockDevice: return "a block device";
    case Kind::kSocket: return "a socket";
    case Kind::kOther: break;
  }
  return "not a regular file";
}

std::optional<std::string> Refusal(const Target& target) {
  // Asked before the kind, since /dev/stdout sent to a file is kRegular after links and would pass
  // below.
  if (target.into_proc) return std::string("it is a link to an open file of a process");
  if (target.kind == Kind::kAbsent || target.kind == Kind::kRegular) return std::nullopt;
  return "it is " + std::string(KindName(target.kind));
}

}  // namespace orv::safe_output
