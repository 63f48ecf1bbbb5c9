#include "safe_output/aside_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/process_signals.h"
#include "safe_output/output_target.h"

namespace orv::safe_output {
namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kAttempts = 64;
constexpr std::size_t kSlots = 272;        // more than the threads of a run
constexpr std::size_t kNameBytes = 64;     // a prefix and the letters

// Signals are process-wide, so the files they must remove are kept in one table; a slot is
// written whole before it is marked live.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> live{false};
  int folder = -1;
  char name[kNameBytes] = {};
};
std::array<Slot, kSlots> slots;

int Remember(int folder, const std::string& name) {
  if (name.size() >= kNameBytes) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    slots[i].folder = folder;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].live.store(true, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void Forget(int slot) {
  if (slot < 0) return;
  slots[static_cast<std::size_t>(slot)].live.store(false, std::memory_order_release);
  slots[static_cast<std::size_t>(slot)].taken.store(false, std::memory_order_release);
}

std::string RandomName(std::string_view prefix) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(prefix);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[random() % kLetters.size()];
  return name;
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file at `name` is still the one open at `fd`: a sweep of an earlier run's files may have
// taken it between its creation and its lock.
bool StillNamed(int folder, const std::string& name, int fd) {
  struct stat named, open;
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The ending signals held back while a file is made and entered in the table, so that none
// finds it made but not yet known.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &previous_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Whether a close of a file in the folder open at `fd` can report a failed write: not on the
// local file systems whose files have no flush at close (ext2-4, tmpfs, XFS, Btrfs), where close
// returns 0 whatever the writes did; on any other it may (NFS, FUSE, CIFS write back at close).
bool CloseCanFailOn(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case TMPFS_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC: return false;
    default: return true;
  }
}

void OnEndingSignal(int signal) {
  RemoveAsideFiles();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

unsigned NewFileMode() {
  constexpr unsigned kReadWriteForAll = 0666;
  const mode_t mask = umask(0);  // the only way to read it; set back at once
  umask(mask);
  return kReadWriteForAll & ~mask;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporaryLetters || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(kLetters) == std::string_view::npos;
}

std::string OutputError::Reason() const { return refusal.empty() ? std::strerror(error) : refusal; }

Over OverWhat(const Target& target) { return target.kind == Kind::kRegular ? Over::kExistingFile : Over::kNothing; }

HeldFolder::~HeldFolder() { Release(); }

void HeldFolder::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

int HeldFolder::Open(const std::string& path) {
  if (fd_ >= 0 && path == path_) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == id_) return fd_;
  }
  Release();
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  fd_ = fd;
  path_ = path;
  id_ = {st.st_dev, st.st_ino};
  close_can_fail_ = CloseCanFailOn(fd);
  return fd_;
}

AsideFile::AsideFile(const std::string& target, std::string_view prefix, unsigned mode, Over over, HeldFolder* held)
    : target_name_(NameOf(target)), prefix_(prefix), mode_(mode) {
  if (held) {
    folder_ = held->Open(FolderOf(target));
    own_folder_ = false;
    close_can_fail_ = held->CloseCanFail();
  } else {
    folder_ = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_ < 0) {
    error_ = OutputError{errno, {}};
    return;
  }
  if (over == Over::kExistingFile || !CreateUnnamed()) Create();
}

// A file system that makes no unnamed files refuses them (EOPNOTSUPP, EISDIR on an old kernel),
// and one that cannot make a file at all says why to the named file's create as well.
bool AsideFile::CreateUnnamed() {
  fd_ = openat(folder_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC | O_NOCTTY, mode_);
  return fd_ >= 0;
}

void AsideFile::Create() {
  const EndingSignalsHeld held;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = RandomName(prefix_);
    const int fd = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode_);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error_ = OutputError{errno, {}};
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(folder_, name, fd)) {
      close(fd);
      continue;
    }
    fd_ = fd;
    name_ = std::move(name);
    slot_ = Remember(folder_, name_);
    return;
  }
  error_ = OutputError{EEXIST, {}};
}

AsideFile::~AsideFile() {
  if (fd_ >= 0 && !placed_ && !name_.empty()) unlinkat(folder_, name_.c_str(), 0);
  Forget(slot_);
  if (fd_ >= 0) close(fd_);
  if (folder_ >= 0 && own_folder_) close(folder_);
}

std::optional<OutputError> AsideFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return OutputError{errno, {}};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<OutputError> AsideFile::Commit(bool replace) {
  // A file system may report a failed write only when the file is closed; where one can, the
  // file is closed before it takes the output's name, and a duplicate keeps it (and its lock)
  // until it is in place.
  if (close_can_fail_) {
    const int held = dup(fd_);
    if (held < 0) return OutputError{errno, {}};
    const int closed = close(fd_);
    fd_ = held;
    if (closed != 0) return OutputError{errno, {}};
  }
  if (name_.empty()) return LinkInPlace(replace);
  if (auto refused = Refused()) return refused;
  return Rename(replace);
}

// What is at the output's name now, when it is a node of another kind than a regular file.
std::optional<OutputError> AsideFile::Refused() const {
  struct stat st;
  if (fstatat(folder_, target_name_.c_str(), &st, 0) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  Target target;
  target.kind = KindOf(st.st_mode);
  return OutputError{0, Refusal(target).value_or("it is not a regular file")};
}

// The unnamed file under `name`: 0, or the errno. Through /proc for any user; by the descriptor
// itself where /proc is missing, which the kernel allows only a privileged process.
int AsideFile::LinkUnnamed(const std::string& name) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
  if (linkat(AT_FDCWD, path, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  if (linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

// A link never replaces anything, so a name that is free needs no look first. Over an existing
// output, the file takes a name of its own and is renamed over it, as a named file is.
std::optional<OutputError> AsideFile::LinkInPlace(bool replace) {
  const int error = LinkUnnamed(target_name_);
  if (error == 0) {
    placed_ = true;
    return std::nullopt;
  }
  if (error != EEXIST && error != ENOENT) return OutputError{error, {}};
  if (error == EEXIST) {
    if (auto failed = NameUnnamed(replace)) return failed;
  } else {
    // No way to link an unnamed file here (no /proc, no privilege): its bytes go to a named
    // file, whose create says so if the folder itself went.
    if (auto failed = CopyIntoNamed()) return failed;
    if (auto refused = Refused()) return refused;
  }
  return Rename(replace);
}

// Over an existing output: a temporary name for the unnamed file, locked before the name exists
// so that no sweep of a later run's can take it.
std::optional<OutputError> AsideFile::NameUnnamed(bool replace) {
  if (auto refused = Refused()) return refused;
  if (!replace) return OutputError{EEXIST, {}};
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return OutputError{errno, {}};
  const EndingSignalsHeld held;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = RandomName(prefix_);
    const int error = LinkUnnamed(name);
    if (error == EEXIST) continue;
    if (error != 0) return OutputError{error, {}};
    name_ = std::move(name);
    slot_ = Remember(folder_, name_);
    return std::nullopt;
  }
  return OutputError{EEXIST, {}};
}

// The unnamed file's bytes and times in a named file, for a system that cannot link it in.
std::optional<OutputError> AsideFile::CopyIntoNamed() {
  const int unnamed = std::exchange(fd_, -1);
  struct stat st;
  if (fstat(unnamed, &st) != 0) {
    const int error = errno;
    close(unnamed);
    return OutputError{error, {}};
  }
  Create();
  std::optional<OutputError> failed = error_;
  std::array<char, 1 << 16> buffer;
  for (off_t at = 0; !failed;) {
    const ssize_t n = pread(unnamed, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = OutputError{errno, {}};
    if (n <= 0) break;
    failed = Write({buffer.data(), static_cast<std::size_t>(n)});
    at += n;
  }
  close(unnamed);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!failed && futimens(fd_, times) != 0) failed = OutputError{errno, {}};
  return failed;
}

std::optional<OutputError> AsideFile::Rename(bool replace) {
  if (replace) {
    if (renameat(folder_, name_.c_str(), folder_, target_name_.c_str()) != 0) return OutputError{errno, {}};
  } else if (renameat2(folder_, name_.c_str(), folder_, target_name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return OutputError{errno, {}};
    // A file system without the no-replace rename: a link cannot replace either.
    if (linkat(folder_, name_.c_str(), folder_, target_name_.c_str(), 0) != 0) return OutputError{errno, {}};
    unlinkat(folder_, name_.c_str(), 0);
  }
  placed_ = true;
  return std::nullopt;
}

void RemoveAsideFiles() noexcept {
  for (const Slot& slot : slots) {
    if (slot.live.load(std::memory_order_acquire)) unlinkat(slot.folder, slot.name, 0);
  }
}

void RemoveAsideFilesOnEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  platform::CatchUnlessIgnored(platform::kEndingSignals, action);
}

}  // namespace orv::safe_output
