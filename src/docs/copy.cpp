#include "docs/copy.h"

#include "docs/code_addresses.h"
#include "platform/file_layer.h"

namespace orv::docs {
namespace {

using platform::Machine;
using platform::UntypedFile;
namespace dos_error = platform::dos_error;

// "コピー先 : " (copy destination), asked without a line end.
constexpr std::string_view kDestinationQuestion = "\x83\x52\x83\x73\x81\x5B\x90\xE6 : ";
constexpr std::string_view kDocumentExtension = ".doc";
constexpr char kDirectorySeparator = '\\';

// The answer leaves room in CopyDestination for the separator that may be appended to it.
using Answer = BoundedString<kPathMax - 1>;
// A name joined from a directory, a name and an extension, held whole so that a name too long
// for the file services is seen as such instead of being cut to some other file's name.
using JoinedName = BoundedString<3 * kPathMax>;

// Only the last byte counts, whatever character it belongs to.
bool EndsInSeparator(const PathString& answer) {
  const char last = answer.back();
  return last == '\\' || last == '/' || last == ':';
}

// False when the user gave no destination: then nothing is copied and the question comes again.
bool AskDestination(Machine& pc, PathString& CopyDestination) {
  platform::WriteString(pc, kDestinationQuestion);
  Answer answer;
  platform::ReadLine(pc, answer);
  CopyDestination.Assign(answer);
  if (CopyDestination.empty()) return false;
  if (!EndsInSeparator(CopyDestination)) CopyDestination.Append(kDirectorySeparator);
  return true;
}

JoinedName Joined(std::string_view dir, std::string_view name, std::string_view ext) {
  JoinedName joined(dir);
  joined.Append(name);
  joined.Append(ext);
  return joined;
}

void EndOnError(Machine& pc, u16 error, platform::CodeAddress where) {
  if (error != dos_error::kNone) platform::RuntimeError(pc, error, where);
}

// A copy that could not be finished must not pass for the file it copies.
[[noreturn]] void AbandonCopy(Machine& pc, UntypedFile& source, UntypedFile& destination,
                              std::string_view to, u16 error, platform::CodeAddress where) {
  destination.Close();
  pc.dos.Delete(to);
  source.Close();
  platform::RuntimeError(pc, error, where);
}

void CopyBlocks(Machine& pc, CopyBuffer buffer, UntypedFile& source, UntypedFile& destination,
                std::string_view to) {
  u8* block = pc.memory.At(buffer.work_area, 0);
  for (;;) {
    u16 read = 0;
    u16 written = 0;
    const u16 read_error = source.BlockRead(block, buffer.work_paragraphs, read);
    if (read_error != dos_error::kNone) AbandonCopy(pc, source, destination, to, read_error, code_address::kCopyRead);
    if (read == 0) return;
    const u16 write_error = destination.BlockWrite(block, read, written);
    if (write_error != dos_error::kNone) AbandonCopy(pc, source, destination, to, write_error, code_address::kCopyWrite);
    // A full disk: the copy would be cut short without a word.
    if (written != read) {
      AbandonCopy(pc, source, destination, to, platform::kDiskWriteError, code_address::kCopyShortWrite);
    }
  }
}

// Errors of these two calls are of no consequence: the copy then merely has another time.
void CopyFileTime(Machine& pc, const UntypedFile& source, const UntypedFile& destination) {
  const platform::DosResult<platform::FileStamp> stamp = pc.dos.GetFileTime(source.Handle());
  pc.dos.SetFileTime(destination.Handle(), stamp.ok() ? stamp.value : platform::FileStamp{});
}

}  // namespace

void CopyImageAndDocument(Machine& pc, PathString& CopyDestination, CopyBuffer buffer,
                          std::string_view path) {
  if (CopyDestination.empty() && !AskDestination(pc, CopyDestination)) return;
  const platform::SplitParts parts = platform::SplitPath(path);
  CopyFile(pc, buffer, path, Joined(CopyDestination, parts.name, parts.ext));
  CopyFile(pc, buffer, Joined(parts.dir, parts.name, kDocumentExtension),
           Joined(CopyDestination, parts.name, kDocumentExtension));
}

void CopyFile(Machine& pc, CopyBuffer buffer, std::string_view from, std::string_view to) {
  // A source name too long for the file services names no file that could be opened.
  if (from.size() > kPathMax) return;
  UntypedFile source(pc);
  // Read access is all a copy needs: a read-only picture is copied too.
  if (source.Reset(from, platform::access::kReadOnly) != dos_error::kNone) return;
  // Creating the destination would cut its own source to nothing.
  if (pc.dos.NamesOpenFile(source.Handle(), to)) {
    source.Close();
    return;
  }
  UntypedFile destination(pc);
  const u16 created = to.size() > kPathMax ? dos_error::kPathNotFound : destination.Rewrite(to);
  if (created != dos_error::kNone) {
    source.Close();
    platform::RuntimeError(pc, created, code_address::kCopyCreate);
  }
  CopyBlocks(pc, buffer, source, destination, to);
  CopyFileTime(pc, source, destination);
  EndOnError(pc, source.Close(), code_address::kCopyCloseSource);
  EndOnError(pc, destination.Close(), code_address::kCopyCloseDestination);
}

}  // namespace orv::docs
