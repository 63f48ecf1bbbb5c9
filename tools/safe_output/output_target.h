#pragma once
// What an output's path names before anything is written there: nothing yet, a regular file
// (after links), or a node that a program must never replace nor write through (a folder, a
// device, a FIFO, a socket). Which file it is, by device and inode, so that an output that is an
// input is known whatever the names.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace orv::safe_output {

enum class Kind { kAbsent, kRegular, kFolder, kFifo, kCharacterDevice, kBlockDevice, kSocket, kOther };

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct Target {
  Kind kind = Kind::kAbsent;  // after links; a dangling link is absent
  bool entry_exists = false;  // the name itself, a dangling link included
  FileId id;                  // for an existing file
  unsigned mode = 0;          // its permission bits
  off_t size = 0;
  // A link that leads into /proc (/dev/stdout): a name for a process's open file, which no file
  // may replace; standard output is written as itself.
  bool into_proc = false;
};

Target Inspect(const std::string& path);
Kind KindOf(mode_t mode);
// The same for an open descriptor (standard output).
Target InspectDescriptor(int fd);

// "a folder", "a FIFO", "a character device"...; for a line that says why a target is refused.
std::string_view KindName(Kind kind);

// Why a target may not be written: "it is a FIFO", or nothing for an absent or regular one.
std::optional<std::string> Refusal(const Target& target);

}  // namespace orv::safe_output
