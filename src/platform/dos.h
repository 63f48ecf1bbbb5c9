#pragma once
// The DOS file services on the host's file system: handles, reads and writes, time stamps and
// the directory search. Names arrive in Shift-JIS and are converted at this boundary.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/host_report.h"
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
  PathString name;  // the entry's DOS name (its own, or its alias), long names whole
  // The search in progress: the matches still to come, the next one last.
  std::vector<FolderEntry> pending;
  std::string host_directory;
  // The pattern's directory part. The file loop's path is it and a found name: the search passes
  // over (with a line for the host's standard error) an entry whose path would not fit a path.
  std::string dos_directory;
  // Set by a caller that opens every file found, for reading, as soon as it is found (the
  // viewer's file loop): the search then opens each entry itself, its size, time and attribute
  // are the opened file's, and the open of its name that follows takes that descriptor, so that
  // the host looks the file up once. Any change the file services make drops it.
  bool opens_each_found = false;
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
  // The letters that host folders without a Shift-JIS form get, as SUBST gave them. A, B and C
  // stay the current directory, as every unmapped letter does; Z: stays free for the host's
  // absolute paths ("Z:/home/...").
  static constexpr char kFirstSubstituteDrive = 'D';
  static constexpr char kLastSubstituteDrive = 'Y';

  Dos();
  ~Dos();

  // Where the lines about entries the search passes over go.
  void SetReport(HostReport* report) {
    report_ = report;
    host_files_.SetReport(report);
  }
  // Called after every read and write; it may end the program (by throwing), the file services
  // being in order then.
  void SetFileWorkHook(std::function<void()> hook) { file_work_ = std::move(hook); }

  // The DOS form of a path the user gave the host (a command-line argument: a file, a folder,
  // or a pattern with '*' or '?' in its last part), in the host's bytes. It is the path in
  // Shift-JIS when every part has a form of its own (raw Shift-JIS bytes included); a folder
  // without one gets a drive letter (D: to Y:, one per folder, as SUBST did) and the path goes
  // over as "D:" and its last part; a file name without one goes over as its alias. When the
  // letters are all taken, the folder's parts go over as their aliases instead. An absolute path
  // comes with "Z:" in front, and a relative one that starts with '-' with "./", so that the
  // program never takes it for an option. Nothing when the last part has no DOS form (a pattern
  // with a character that Shift-JIS lacks, a missing file without one).
  std::optional<std::string> DosPath(std::string_view host_path);
  // The DOS form of the user's home folder ($HOME, else the account's), for the "~" a user
  // types as a shell would read it; nothing when there is none.
  std::optional<std::string> HomeFolder();
  // The host folder a drive letter stands for; empty when the letter is not mapped.
  const std::string& SubstitutedFolder(char drive) const;
  // A DOS path as the user would write it on the host, for lines on standard error: a mapped
  // drive as its folder, "Z:/..." as "/...", a last part that is an alias as the host's own name,
  // the rest as written (in UTF-8), and no control characters.
  std::string ShownPath(std::string_view dos_path) const;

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

  // 3Ch for a copy: the file is written under a temporary name in the folder of `name` and
  // becomes `name` only when Commit puts it in place, replacing what is there (a link itself,
  // never what it points to). When the last part of the name is the DOS name of the source's
  // file, the copy takes the source's host name (its own case, its name behind an alias).
  // Closing it without Commit removes it.
  DosResult<u16> CreateReplacement(std::string_view name, u16 source_handle);
  u16 Commit(u16 handle);
  // The DOS name of the open file in its folder, as the search shows it.
  std::string NameOf(u16 handle) const;

  // 1Ah, 4Eh, 4Fh.
  void SetTransferRecord(SearchRecord* record) { transfer_ = record; }
  u16 FindFirst(std::string_view pattern, u8 attribute_mask);
  u16 FindNext();

  // Whether the name designates the very file that is open under the handle (another spelling,
  // a link or a case difference included).
  bool NamesOpenFile(u16 handle, std::string_view name);

  // The host path a DOS name resolves to: separators '\' and '/', a leading drive letter naming
  // its substituted folder or else the current directory, and every part that does not exist as
  // written looked up by its DOS name (its alias, or its name without regard to ASCII case).
  // Nothing when the name has no host form or is too long to be a path.
  std::optional<std::string> HostPath(std::string_view name) const;
  // Whether the name resolves, as HostPath does, to a folder (after links).
  bool IsFolder(std::string_view name) const;

  // The host's files with archives as folders, for a host's own walks over them.
  HostFiles& Files() const { return host_files_; }

  int OpenHandles() const;
  void Inject(InjectedFault fault) { faults_.push_back(std::move(fault)); }

 private:
  struct OpenFile;
  struct CachedFolder;
  enum class Lookup { kExisting, kCreate };
  const InjectedFault* FaultFor(InjectedFault::Operation op, const std::string& host_path) const;
  OpenFile* FileAt(u16 handle) const;
  int FreeHandle() const;
  DosResult<u16> OpenHost(const std::string& host_path, int flags, u8 access_code);
  u16 TruncateHere(OpenFile& file);
  std::optional<std::string> Resolve(std::string_view name, Lookup lookup) const;
  std::optional<std::string> ExactHostPath(std::string_view name) const;
  const FolderNames& Folder(const std::string& host_folder) const;
  void FolderChanged() const;
  std::vector<FolderEntry> Matches(const std::string& directory, std::string_view name_pattern) const;
  u16 FillRecord();
  void ReportSkipped(std::string_view path, std::string_view reason) const;
  std::optional<char> SubstituteDrive(const std::string& host_folder);
  std::optional<std::string> DosFolderPath(const std::string& host_folder, bool aliases) const;

  // The folder of the latest search, held open (O_PATH): its entries are looked at and opened
  // by their names in it, so that the host walks the folder's path once a search, not once a
  // look. Not open for a folder in an archive, nor when the host would not open it.
  class SearchedFolder {
   public:
    SearchedFolder() = default;
    ~SearchedFolder() { Close(); }
    SearchedFolder(const SearchedFolder&) = delete;
    SearchedFolder& operator=(const SearchedFolder&) = delete;
    void Open(const std::string& host_folder);
    void Close();
    // The descriptor when the folder is this one, else -1.
    int DescriptorOf(const std::string& host_folder) const;
    // The descriptor, and the entry's name in the folder (the end of the path), when the path
    // names an entry of it (the folder and one name, no "." or ".."), else -1.
    int Entry(const std::string& host_path, const char*& name) const;

   private:
    std::string path_;
    int fd_ = -1;
  };

  std::array<std::unique_ptr<OpenFile>, kMaxHandles> files_;
  SearchedFolder searched_;
  // The entry that the search opened for the open that follows (SearchRecord::opens_each_found):
  // its path as that open names it, its descriptor (-1 when none) and its status.
  struct FoundOpen {
    std::string host_path;
    int fd = -1;
    struct stat st {};
  };
  mutable FoundOpen found_open_;
  void DropFoundOpen() const;
  SearchRecord* transfer_ = nullptr;
  u8 search_mask_ = 0;
  std::vector<InjectedFault> faults_;
  HostReport* report_ = nullptr;
  std::function<void()> file_work_;
  std::array<std::string, 26> drives_;  // by letter: the host folder, or empty
  // The folder looked at last: a run looks up one folder's names many times in a row.
  mutable std::unique_ptr<CachedFolder> folder_cache_;
  // Every look at the host's files that an archive can stand in.
  mutable HostFiles host_files_;
};

}  // namespace orv::platform
