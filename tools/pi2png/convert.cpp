#include "pi2png/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "pi2png/thumbnail.h"
#include "platform/host_path.h"

namespace orv::pi2png {
namespace {

std::string Errno(int error) { return std::strerror(error); }

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Input {
  int fd;
  struct stat st;
};

// Opens a picture for reading: a regular file (after links), never a device or a pipe that
// could hold the run up.
std::optional<Input> OpenInput(const std::string& path, Outcome& outcome) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    outcome = {Status::kFailed, "cannot open: " + Errno(errno)};
    return std::nullopt;
  }
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    const bool directory = known && S_ISDIR(st.st_mode);
    close(fd);
    outcome = {Status::kFailed, directory ? "is a directory" : "not a regular file"};
    return std::nullopt;
  }
  // O_NONBLOCK stays: it means nothing for a regular file.
  return Input{fd, st};
}

// The whole file, read: the library decodes from memory. Nothing when a read fails.
std::optional<std::vector<u8>> ReadWhole(int fd, off_t size_hint, Outcome& outcome) {
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<u8> bytes;
  bytes.reserve(static_cast<std::size_t>(std::max<off_t>(size_hint, 0)));
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kChunk);
    const ssize_t n = read(fd, bytes.data() + have, kChunk);
    if (n < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    if (n < 0) {
      outcome = {Status::kFailed, "cannot read: " + Errno(errno)};
      return std::nullopt;
    }
    bytes.resize(have + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
  }
}

// The decode of an open input into `consumer`; the descriptor is closed here. The outcome of
// the picture in the library's words: a consumer that failed is the caller's to tell.
Outcome Decode(Decoder& decoder, int fd, off_t size_hint, RowConsumer& consumer) {
  Outcome outcome;
  const Fd input(fd);
  const auto bytes = ReadWhole(input.Get(), size_hint, outcome);
  if (!bytes) return outcome;
  pi_info info;
  const pi_status status = DecodeInto(decoder.Get(), bytes->data(), bytes->size(), info, consumer);
  if (status == PI_OK) return {};
  return {status == PI_TRUNCATED ? Status::kTruncated : Status::kFailed, DecodeMessage(status, info)};
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file that goes away unless it was renamed into place. Made with O_EXCL under a
// name of this process and thread, with the permissions a new file gets.
class TempFile {
 public:
  TempFile(const std::string& output, unsigned mode, TempSlot* slot) : slot_(slot) {
    thread_local unsigned serial = 0;
    thread_local const std::string owner =
        std::to_string(getpid()) + "-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000) + "-";
    const std::string stem = FolderOf(output) + "/." + NameOf(output) + "." + owner;
    // The slot knows the name before the file exists, so that no signal finds it unnamed; the
    // names hold this process's number, so removing one that is not there yet harms nobody.
    path_.reserve(stem.size() + 16);
    if (slot_) slot_->Set(&path_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      path_.assign(stem).append(std::to_string(serial++));  // in place: the slot holds its characters
      fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) error_ = errno;
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_ && error_ == 0) unlink(path_.c_str());
    if (slot_) slot_->Set(nullptr);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Descriptor() const { return fd_; }
  int Error() const { return error_; }
  // Into place: replacing an existing file only when `force`. 0, or the errno.
  int MoveTo(const std::string& output, bool force);

 private:
  static constexpr int kAttempts = 100;
  TempSlot* slot_;
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool kept_ = false;
};

int TempFile::MoveTo(const std::string& output, bool force) {
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return errno;
  if (force) {
    if (rename(path_.c_str(), output.c_str()) != 0) return errno;
  } else if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a link cannot replace either.
    if (link(path_.c_str(), output.c_str()) != 0) return errno;
    unlink(path_.c_str());
  }
  kept_ = true;
  return 0;
}

}  // namespace

Outcome ConvertToPng(Decoder& decoder, const PngJob& job, unsigned file_mode, TempSlot* slot) {
  Outcome outcome;
  const auto input = OpenInput(job.input, outcome);
  if (!input) return outcome;
  Fd input_fd(input->fd);
  if (!job.force && platform::host_path::Exists(job.output)) return {Status::kFailed, job.output + " exists, use -f"};

  TempFile temp(job.output, file_mode, slot);
  const auto cannot_write = [&](int error) {
    return Outcome{Status::kFailed, "cannot write " + job.output + ": " + (error ? Errno(error) : "out of memory")};
  };
  if (temp.Error()) return cannot_write(temp.Error());
  IndexedPngWriter writer(temp.Descriptor(), job.png);
  outcome = Decode(decoder, input_fd.Release(), input->st.st_size, writer);
  if (outcome.status == Status::kFailed) {
    if (writer.Failed()) return cannot_write(writer.WriteError());
    return outcome;
  }
  if (!writer.Finish()) return cannot_write(writer.WriteError());
  const struct timespec times[2] = {{0, UTIME_OMIT}, input->st.st_mtim};
  if (futimens(temp.Descriptor(), times) != 0) return cannot_write(errno);
  if (const int error = temp.MoveTo(job.output, job.force)) {
    if (error == EEXIST) return {Status::kFailed, job.output + " exists, use -f"};
    return cannot_write(error);
  }
  return outcome;
}

Outcome MakeThumbnail(Decoder& decoder, const std::string& input_path, const std::string& output, int size) {
  Outcome outcome;
  Thumbnail thumbnail(size);
  if (const auto input = OpenInput(input_path, outcome)) outcome = Decode(decoder, input->fd, input->st.st_size, thumbnail);
  if (outcome.status != Status::kConverted) {
    // No thumbnail: whatever the output holds goes, so that no earlier picture stands for it.
    Fd emptied(open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (outcome.status == Status::kTruncated) outcome.status = Status::kFailed;
    return outcome;
  }
  Fd out(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (out.Get() < 0) return {Status::kFailed, "cannot write " + output + ": " + Errno(errno)};
  const Size shape = thumbnail.OutputSize();
  const std::vector<u8> rgb = thumbnail.Rgb();
  int error = 0;
  if (!WriteRgbPng(out.Get(), rgb.data(), shape.width, shape.height, kDefaultCompression, &error) ||
      close(out.Release()) != 0) {
    if (error == 0) error = errno;
    if (truncate(output.c_str(), 0) != 0) error = error ? error : errno;
    return {Status::kFailed, "cannot write " + output + ": " + (error ? Errno(error) : "out of memory")};
  }
  return outcome;
}

}  // namespace orv::pi2png
