#include "docs/copy.h"

#include <string>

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
constexpr char kHomeFolder = '~';

// The answer leaves room in CopyDestination for the separator that may be appended to it.
using Answer = BoundedString<kPathMax - 1>;

bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The answer's last character, read as Shift-JIS: the trail byte 5Ch of a double-byte
// character (ソ, 表, 能, ...) is no separator.
bool EndsInSeparator(const PathString& answer) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < answer.size(); i += (IsLeadByte(static_cast<u8>(answer[i])) ? 2 : 1)) last = i;
  if (last + 1 != answer.size()) return false;  // a double-byte character ends it
  const char c = answer[last];
  return c == '\\' || c == '/' || c == ':';
}

// "~" alone or before a separator, at the start of the answer only, is the home folder, as a
// shell reads it; the user of a Linux machine types it without thinking.
bool StartsAtHome(std::string_view answer) {
  return answer.starts_with(kHomeFolder) &&
         (answer.size() == 1 || answer[1] == '/' || answer[1] == '\\');
}

void AssignAnswer(Machine& pc, PathString& CopyDestination, std::string_view answer) {
  const std::optional<std::string> home = StartsAtHome(answer) ? pc.dos.HomeFolder() : std::nullopt;
  if (!home || home->size() + answer.size() - 1 > kPathMax - 1) {
    CopyDestination.Assign(answer);
    return;
  }
  CopyDestination.Assign(*home);
  CopyDestination.Append(answer.substr(1));
}

// False when the user gave no destination: then nothing is copied and the question comes again.
bool AskDestination(Machine& pc, PathString& CopyDestination) {
  platform::WriteString(pc, kDestinationQuestion);
  Answer answer;
  platform::ReadLine(pc, answer);
  AssignAnswer(pc, CopyDestination, answer);
  if (CopyDestination.empty()) return false;
  if (!EndsInSeparator(CopyDestination)) CopyDestination.Append(kDirectorySeparator);
  return true;
}

std::optional<PathString> Joined(std::string_view dir, std::string_view name, std::string_view ext) {
  if (dir.size() + name.size() + ext.size() > kPathMax) return std::nullopt;
  PathString joined(dir);
  joined.Append(name);
  joined.Append(ext);
  return joined;
}

struct ErrorWords {
  u16 code;
  std::string_view words;
};

// What a copy meets, as the user of the host says it.
constexpr ErrorWords kCopyErrors[] = {
    {dos_error::kFileNotFound, "no such file"},
    {dos_error::kPathNotFound, "no such folder"},
    {dos_error::kTooManyOpenFiles, "too many open files"},
    {dos_error::kAccessDenied, "access denied"},
    {dos_error::kWriteProtected, "the disk is write-protected"},
    {dos_error::kWriteFault, "write fault"},
    {dos_error::kReadFault, "read fault"},
    {dos_error::kSharingViolation, "the file is in use"},
    {platform::kDiskWriteError, "the disk is full"},
};

std::string_view WordsFor(u16 error) {
  for (const ErrorWords& e : kCopyErrors)
    if (e.code == error) return e.words;
  return "failed";
}

// The destination as the user gave it: without the separator the question put after it.
std::string ShownDestination(const Machine& pc, std::string_view destination) {
  PathString folder(destination);
  if (destination.size() > 1 && destination.back() == kDirectorySeparator && EndsInSeparator(folder))
    destination.remove_suffix(1);
  return pc.dos.ShownPath(destination);
}

// The run-time error ends the program as it always has; the host's user is told in words why,
// since the screen is gone with it.
[[noreturn]] void EndCopy(Machine& pc, std::string_view destination, u16 error, platform::CodeAddress where) {
  pc.report.Add("cannot copy into '" + ShownDestination(pc, destination) + "': " + std::string(WordsFor(error)) +
                " (DOS error " + std::to_string(error) + "); the run ended");
  platform::RuntimeError(pc, error, where);
}

void EndOnError(Machine& pc, std::string_view destination, u16 error, platform::CodeAddress where) {
  if (error != dos_error::kNone) EndCopy(pc, destination, error, where);
}

// A copy that could not be finished must not pass for the file it copies: closed before it is
// put in place, it is gone, and what the destination held stays.
struct CopyFiles {
  UntypedFile& source;
  UntypedFile& destination;
  std::string_view into;  // the folder, for the host's line
};

[[noreturn]] void AbandonCopy(Machine& pc, const CopyFiles& files, u16 error, platform::CodeAddress where) {
  files.destination.Close();
  files.source.Close();
  EndCopy(pc, files.into, error, where);
}

void CopyBlocks(Machine& pc, CopyBuffer buffer, const CopyFiles& files) {
  u8* block = pc.memory.At(buffer.work_area, 0);
  for (;;) {
    u16 read = 0;
    u16 written = 0;
    const u16 read_error = files.source.BlockRead(block, buffer.work_paragraphs, read);
    if (read_error != dos_error::kNone) AbandonCopy(pc, files, read_error, code_address::kCopyRead);
    if (read == 0) return;
    const u16 write_error = files.destination.BlockWrite(block, read, written);
    if (write_error != dos_error::kNone) AbandonCopy(pc, files, write_error, code_address::kCopyWrite);
    // A full disk: the copy would be cut short without a word.
    if (written != read) AbandonCopy(pc, files, platform::kDiskWriteError, code_address::kCopyShortWrite);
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
  CopyFile(pc, buffer, path, CopyDestination);
  // A document name too long for a path names no document: there is none to copy.
  if (const std::optional<PathString> document = Joined(parts.dir, parts.name, kDocumentExtension)) {
    CopyFile(pc, buffer, *document, CopyDestination);
  }
}

void CopyFile(Machine& pc, CopyBuffer buffer, std::string_view from, std::string_view destination) {
  UntypedFile source(pc);
  // Read access is all a copy needs: a read-only picture is copied too.
  if (source.Reset(from, platform::access::kReadOnly) != dos_error::kNone) return;
  // The copy is named as the file it copies is: the name found, not the name asked for.
  const std::optional<PathString> to = Joined(destination, pc.dos.NameOf(source.Handle()), {});
  if (!to) {
    source.Close();
    EndCopy(pc, destination, dos_error::kPathNotFound, code_address::kCopyCreate);
  }
  // Creating the destination would cut its own source to nothing.
  if (pc.dos.NamesOpenFile(source.Handle(), *to)) {
    source.Close();
    return;
  }
  UntypedFile copy(pc);
  if (const u16 created = copy.RewriteReplacing(*to, source); created != dos_error::kNone) {
    source.Close();
    EndCopy(pc, destination, created, code_address::kCopyCreate);
  }
  CopyBlocks(pc, buffer, {.source = source, .destination = copy, .into = destination});
  CopyFileTime(pc, source, copy);
  // The copy is whole whatever the close of its source says: it is put in place first.
  const u16 source_closed = source.Close();
  const u16 committed = copy.Commit();
  EndOnError(pc, destination, source_closed, code_address::kCopyCloseSource);
  EndOnError(pc, destination, committed, code_address::kCopyCloseDestination);
}

}  // namespace orv::docs
