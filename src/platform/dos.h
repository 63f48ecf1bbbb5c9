#pragma once
// The DOS file services on the host's file system: handles, reads and writes, time stamps and
// the directory search. Names arrive in Shift-JIS and are converted at this boundary.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/types.h"

namespace orv::platform {

namespace access {
inline constexpr u8 kReadOnly = 0;
inline constexpr u8 kWriteOnly = 1;
inline constexpr u8 kReadWrite = 2;
}  // namespace access

namespace attribute {
inline constexpr u8 kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolumeLabel = 0x08,
                    kDirectory = 0x10, kArchive = 0x20, kAll = 0x3F;
}  // namespace attribute

// A result in AX with the carry flag: error 0 means success.
template <class T>
struct DosResult {
  T value{};
  u16 error = dos_error::kNone;
  bool ok() const { return error == dos_error::kNone; }
};

// A file's date and time as function 57h packs them, with the host's exact time carried along so
// that a copy keeps its source's modification time to the nanosecond.
struct FileStamp {
  u16 time = 0;
  u16 date = 0;
  std::int64_t host_seconds = 0;
  std::int64_t host_nanoseconds = 0;
  bool has_host_time = false;
};

// The transfer record that find first and find next fill in.
struct SearchRecord {
  u8 attribute = 0;
  u16 time = 0;
  u16 date = 0;
  u32 size = 0;
  PathString name;  // as the host names it, in Shift-JIS, long names whole
  // The search in progress: the matches still to come, the next one last.
  std::vector<std::string> pending;
  std::string host_directory;
};

// A fault that tests inject into the file services.
struct InjectedFault {
  enum class Operation { kOpen, kCreate, kRead, kWrite, kClose } operation;
  std::string name_suffix;   // matched against the end of the host path of the file
  u32 after_bytes = 0;       // reads and writes: bytes that succeed before the fault
  u16 error = dos_error::kReadFault;  // 0 with kWrite: the write comes up short instead
};

// The directory search's match of a name against the name part of a pattern, both in the
// host's encoding: '*' any run of characters, '?' one character, ASCII letters without regard
// to case.
bool MatchesSearchPattern(std::string_view pattern, std::string_view name);

class Dos {
 public:
  static constexpr int kMaxHandles = 20;
  static constexpr u16 kFirstFileHandle = 5;  // 0-4 are the standard devices

  Dos();
  ~Dos();

  DosResult<u16> Open(std::string_view name, u8 access_code);   // 3Dh
  DosResult<u16> Create(std::string_view name);                 // 3Ch: new, or cut to length 0
  DosResult<u16> Read(u16 handle, u8* into, u16 count);         // 3Fh
  DosResult<u16> Write(u16 handle, const u8* from, u16 count);  // 40h
  u16 Close(u16 handle);                                        // 3Eh
  // A file that the host opened itself, as a read-only handle that owns the descriptor from now
  // on (closed with the handle, or at once when no handle is free).
  DosResult<u16> AdoptReadOnly(int fd, std::string host_path);
  u16 Delete(std::string_view name);                            // 41h
  DosResult<FileStamp> GetFileTime(u16 handle);                 // 5700h
  u16 SetFileTime(u16 handle, const FileStamp& stamp);          // 5701h: kept on the file after close

  // 1Ah, 4Eh, 4Fh.
  void SetTransferRecord(SearchRecord* record) { transfer_ = record; }
  u16 FindFirst(std::string_view pattern, u8 attribute_mask);
  u16 FindNext();

  // Whether the name designates the very file that is open under the handle (another spelling,
  // a link or a case difference included).
  bool NamesOpenFile(u16 handle, std::string_view name);

  // The host path a DOS name resolves to: separators '\' and '/', a leading drive letter naming
  // the current directory, and every component looked up without regard to ASCII case when it
  // does not exist as written. Nothing when the name has no host form.
  std::optional<std::string> HostPath(std::string_view name) const;

  int OpenHandles() const;
  void Inject(InjectedFault fault) { faults_.push_back(std::move(fault)); }

 private:
  struct OpenFile;
  const InjectedFault* FaultFor(InjectedFault::Operation op, const std::string& host_path) const;
  OpenFile* FileAt(u16 handle) const;
  int FreeHandle() const;
  DosResult<u16> OpenHost(const std::string& host_path, int flags, u8 access_code);
  u16 TruncateHere(OpenFile& file);
  std::vector<std::string> Matches(const std::string& directory, std::string_view name_pattern, u8 mask) const;
  u16 FillRecord();

  std::array<std::unique_ptr<OpenFile>, kMaxHandles> files_;
  SearchRecord* transfer_ = nullptr;
  u8 search_mask_ = 0;
  std::vector<InjectedFault> faults_;
};

}  // namespace orv::platform
