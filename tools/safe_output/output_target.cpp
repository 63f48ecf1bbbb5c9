#include "safe_output/output_target.h"

#include <sys/stat.h>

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

}  // namespace

Target Inspect(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return FromStat(st);
  Target absent;
  absent.entry_exists = lstat(path.c_str(), &st) == 0;
  return absent;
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
  if (target.kind == Kind::kAbsent || target.kind == Kind::kRegular) return std::nullopt;
  return "it is " + std::string(KindName(target.kind));
}

}  // namespace orv::safe_output
