#include "safe_output/aside_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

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

AsideFile::AsideFile(const std::string& target, std::string_view prefix, unsigned mode) : target_name_(NameOf(target)) {
  folder_ = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    error_ = OutputError{errno, {}};
    return;
  }
  Create(prefix, mode);
}

void AsideFile::Create(std::string_view prefix, unsigned mode) {
  const EndingSignalsHeld held;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = RandomName(prefix);
    const int fd = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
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
  if (fd_ >= 0 && !placed_) unlinkat(folder_, name_.c_str(), 0);
  Forget(slot_);
  if (fd_ >= 0) close(fd_);
  if (folder_ >= 0) close(folder_);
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
  // A file system may report a failed write only when the file is closed; a duplicate keeps the
  // lock until the file is in place.
  const int held = dup(fd_);
  if (held < 0) return OutputError{errno, {}};
  const int closed = close(fd_);
  fd_ = held;
  if (closed != 0) return OutputError{errno, {}};
  struct stat st;
  if (fstatat(folder_, target_name_.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    Target target;
    target.kind = KindOf(st.st_mode);
    return OutputError{0, Refusal(target).value_or("it is not a regular file")};
  }
  return Rename(replace);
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
