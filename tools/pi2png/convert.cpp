#include "pi2png/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pi2png/thumbnail.h"
#include "platform/dos_errors.h"
#include "platform/host_path.h"
#include "safe_output/aside_file.h"
#include "safe_output/output_target.h"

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
// could hold the run up; with `files`, also a picture in an archive.
std::optional<Input> OpenInput(const std::string& path, Outcome& outcome, platform::HostFiles* files = nullptr) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const int open_errno = errno;
  if (fd < 0 && open_errno == ENOTDIR && files && files->InArchive(path)) {
    const platform::ArchiveOpen entry = files->OpenInArchive(path);
    if (entry.fd < 0) {
      outcome = {Status::kFailed, entry.problem.empty() ? "cannot open: not in the archive" : "cannot read: " + entry.problem};
      if (entry.error == platform::dos_error::kAccessDenied && entry.problem.empty()) outcome.message = "is a directory";
      return std::nullopt;
    }
    fd = entry.fd;
  }
  if (fd < 0) {
    outcome = {Status::kFailed, "cannot open: " + Errno(open_errno)};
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

// The whole file, read into `buffer`: the library decodes from memory. The buffer keeps its
// size from one picture to the next, so that a picture's read sets no bytes to zero first (64 KB
// for every 88-byte picture before). The bytes read, or nothing when a read fails.
std::optional<std::span<const u8>> ReadWhole(int fd, off_t size_hint, std::vector<u8>& buffer, Outcome& outcome) {
  constexpr std::size_t kChunk = 1 << 16;
  std::size_t have = 0;
  for (;;) {
    if (buffer.size() < have + kChunk) buffer.resize(have + kChunk);
    const ssize_t n = read(fd, buffer.data() + have, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = {Status::kFailed, "cannot read: " + Errno(errno)};
      return std::nullopt;
    }
    have += static_cast<std::size_t>(n);
    // A read that reaches the size the file had when it was opened ends it, as a read of
    // nothing does: the picture is the file as it was then.
    if (n == 0 || (size_hint > 0 && have == static_cast<std::size_t>(size_hint))) return std::span<const u8>(buffer.data(), have);
  }
}

// The decode of an open input into `consumer`; the descriptor is closed here. The outcome of
// the picture in the library's words: a consumer that failed is the caller's to tell.
Outcome Decode(Decoder& decoder, int fd, off_t size_hint, RowConsumer& consumer) {
  Outcome outcome;
  const Fd input(fd);
  const auto bytes = ReadWhole(input.Get(), size_hint, decoder.Input(), outcome);
  if (!bytes) return outcome;
  pi_info info;
  const pi_status status = DecodeInto(decoder.Get(), bytes->data(), bytes->size(), info, consumer);
  if (status == PI_OK) return {};
  return {status == PI_TRUNCATED ? Status::kTruncated : Status::kFailed, DecodeMessage(status, info)};
}

Outcome CannotWrite(const std::string& output, const std::string& reason) {
  return {Status::kFailed, "cannot write " + output + ": " + reason};
}

Outcome CannotWrite(const std::string& output, int error) {
  return CannotWrite(output, error ? Errno(error) : "out of memory");
}

// The PNG of an open input through `writer`, then the writer's end; the outcome of both.
Outcome WritePng(Decoder& decoder, Fd& input_fd, off_t size_hint, IndexedPngWriter& writer,
                 const std::string& shown_output) {
  Outcome outcome = Decode(decoder, input_fd.Release(), size_hint, writer);
  if (const auto& problem = writer.Problem()) return {Status::kFailed, *problem};
  if (outcome.status == Status::kFailed) return writer.Failed() ? CannotWrite(shown_output, writer.WriteError()) : outcome;
  if (!writer.Finish()) return CannotWrite(shown_output, writer.WriteError());
  return outcome;
}

Outcome ConvertToStandardOutput(Decoder& decoder, Fd& input_fd, off_t size_hint, const PngJob& job) {
  IndexedPngWriter writer(STDOUT_FILENO, job.png, decoder.Png());
  return WritePng(decoder, input_fd, size_hint, writer, "standard output");
}

}  // namespace

Outcome ConvertToPng(Decoder& decoder, const PngJob& job, unsigned file_mode) {
  Outcome outcome;
  const auto input = OpenInput(job.input, outcome, &decoder.Files());
  if (!input) return outcome;
  Fd input_fd(input->fd);
  if (job.output == kStandardOutput) return ConvertToStandardOutput(decoder, input_fd, input->st.st_size, job);
  const safe_output::Target target = job.output_target ? *job.output_target : safe_output::Inspect(job.output);
  if (const auto refusal = safe_output::Refusal(target)) return CannotWrite(job.output, *refusal);
  if (!job.force && target.entry_exists) return {Status::kFailed, job.output + " exists, use -f"};

  safe_output::AsideFile aside(job.output, kTemporaryPrefix, file_mode, safe_output::OverWhat(target),
                               &decoder.OutputFolder());
  if (aside.Error()) return CannotWrite(job.output, aside.Error()->Reason());
  IndexedPngWriter writer(aside.Descriptor(), job.png, decoder.Png());
  outcome = WritePng(decoder, input_fd, input->st.st_size, writer, job.output);
  if (outcome.status == Status::kFailed) return outcome;
  const struct timespec times[2] = {{0, UTIME_OMIT}, input->st.st_mtim};
  if (futimens(aside.Descriptor(), times) != 0) return CannotWrite(job.output, errno);
  if (const auto error = aside.Commit(job.force)) {
    if (error->error == EEXIST) return {Status::kFailed, job.output + " exists, use -f"};
    return CannotWrite(job.output, error->Reason());
  }
  return outcome;
}

namespace {

bool SameFile(const std::string& input, const safe_output::Target& input_target, const std::string& output,
              const safe_output::Target& output_target) {
  if (input == output) return true;
  return input_target.kind == safe_output::Kind::kRegular && output_target.kind == safe_output::Kind::kRegular &&
         input_target.id == output_target.id;
}

// Into the file a file manager made and holds, which was empty: empty again on a failure.
Outcome WriteInPlace(const std::string& output, const safe_output::Target& target, const std::vector<u8>& png) {
  Fd out(open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (out.Get() < 0) return CannotWrite(output, errno);
  const safe_output::Target opened = safe_output::InspectDescriptor(out.Get());
  if (opened.kind != safe_output::Kind::kRegular || opened.id != target.id)
    return CannotWrite(output, "it changed while the picture was read");
  FdWriter writer(out.Get());
  writer.Put(png.data(), png.size());
  writer.Flush();
  if (const int error = writer.Error()) {
    if (ftruncate(out.Get(), 0) != 0) return CannotWrite(output, errno);
    return CannotWrite(output, error);
  }
  if (close(out.Release()) != 0) {
    const int error = errno;
    if (truncate(output.c_str(), 0) != 0) return CannotWrite(output, errno);
    return CannotWrite(output, error);
  }
  return {};
}

Outcome WriteAside(const std::string& output, const safe_output::Target& target, const std::vector<u8>& png,
                   unsigned file_mode) {
  safe_output::AsideFile aside(output, kTemporaryPrefix, file_mode, safe_output::OverWhat(target));
  if (aside.Error()) return CannotWrite(output, aside.Error()->Reason());
  if (const auto error = aside.Write({reinterpret_cast<const char*>(png.data()), png.size()}))
    return CannotWrite(output, error->Reason());
  if (const auto error = aside.Commit(true)) return CannotWrite(output, error->Reason());
  return {};
}

}  // namespace

Outcome MakeThumbnail(Decoder& decoder, const std::string& input_path, const std::string& output, int size) {
  const safe_output::Target target = safe_output::Inspect(output);
  if (const auto refusal = safe_output::Refusal(target)) return CannotWrite(output, *refusal);
  if (SameFile(input_path, safe_output::Inspect(input_path), output, target))
    return {Status::kFailed, "the output " + output + " is the input itself"};
  Outcome outcome;
  Thumbnail thumbnail(size);
  const auto input = OpenInput(input_path, outcome);
  if (!input) return outcome;
  outcome = Decode(decoder, input->fd, input->st.st_size, thumbnail);
  if (outcome.status == Status::kTruncated) outcome.status = Status::kFailed;
  if (outcome.status != Status::kConverted) return outcome;
  const Size shape = thumbnail.OutputSize();
  const std::vector<u8> rgb = thumbnail.Rgb();
  std::vector<u8> png;
  if (!EncodeRgbPng(rgb.data(), shape.width, shape.height, kDefaultCompression, png)) return CannotWrite(output, 0);
  const bool held_by_a_file_manager = target.kind == safe_output::Kind::kRegular && target.size == 0;
  return held_by_a_file_manager ? WriteInPlace(output, target, png)
                                : WriteAside(output, target, png, safe_output::NewFileMode());
}

}  // namespace orv::pi2png
