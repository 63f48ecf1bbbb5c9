#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <random>
#include <utility>

#include "platform/host_path.h"
#include "platform/partial_copies.h"
#include "platform/sjis.h"

namespace orv::platform {

using namespace host_path;

namespace {

using dos_error::HostCall;


// Function 57h's packed forms. Date: bits 15-9 years since 1980, 8-5 month, 4-0 day. Time:
// bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
namespace packed {
inline constexpr int kYearShift = 9, kMonthShift = 5, kMonthMask = 0x0F, kDayMask = 0x1F;
inline constexpr int kHourShift = 11, kMinuteShift = 5, kMinuteMask = 0x3F, kHalfSecondMask = 0x1F;
constexpr u16 Date(int years_since_epoch, int month, int day) {
  return static_cast<u16>(years_since_epoch << kYearShift | month << kMonthShift | day);
}
constexpr u16 Time(int hour, int minute, int second) {
  return static_cast<u16>(hour << kHourShift | minute << kMinuteShift | second / 2);
}
}  // namespace packed

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = kDosEpochYear + 127;
constexpr int kTmYearBase = 1900;
constexpr u16 kEarliestDate = packed::Date(0, 1, 1);
constexpr u16 kLatestDate = packed::Date(kDosLastYear - kDosEpochYear, 12, 31);
constexpr u16 kLatestTime = packed::Time(23, 59, 59);
constexpr long kNanosecondsPerSecond = 1'000'000'000;

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ENOENT cannot tell a missing file from a missing directory on the way to it; DOS can.
bool ParentIsDirectory(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  return IsDirectory(slash == 0 ? "/" : path.substr(0, slash));
}

u16 ErrorFor(int host_errno, const std::string& host_path, HostCall call) {
  const u16 code = dos_error::FromErrno(host_errno, call);
  if (code == dos_error::kFileNotFound && !ParentIsDirectory(host_path)) return dos_error::kPathNotFound;
  return code;
}

struct PackedTime {
  u16 time;
  u16 date;
};

PackedTime PackLocalTime(std::time_t seconds) {
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return {0, kEarliestDate};
  const int year = local.tm_year + kTmYearBase;
  if (year < kDosEpochYear) return {0, kEarliestDate};
  if (year > kDosLastYear) return {kLatestTime, kLatestDate};
  return {packed::Time(local.tm_hour, local.tm_min, local.tm_sec),
          packed::Date(year - kDosEpochYear, local.tm_mon + 1, local.tm_mday)};
}

// A packed date and time as a host time. Fields out of range (date 0 among them) are brought
// to the nearest day that exists rather than refused: a copy must get some time.
std::time_t UnpackLocalTime(u16 time, u16 date) {
  std::tm local{};
  local.tm_year = kDosEpochYear + (date >> packed::kYearShift) - kTmYearBase;
  local.tm_mon = std::clamp((date >> packed::kMonthShift) & packed::kMonthMask, 1, 12) - 1;
  local.tm_mday = std::max(date & packed::kDayMask, 1);
  local.tm_hour = time >> packed::kHourShift;
  local.tm_min = (time >> packed::kMinuteShift) & packed::kMinuteMask;
  local.tm_sec = (time & packed::kHalfSecondMask) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

FileStamp StampOf(const struct stat& st) {
  const PackedTime packed = PackLocalTime(st.st_mtim.tv_sec);
  return {packed.time, packed.date, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, true};
}

bool ValidHostTime(const FileStamp& stamp) {
  return stamp.has_host_time && stamp.host_nanoseconds >= 0 && stamp.host_nanoseconds < kNanosecondsPerSecond;
}

int ApplyStamp(int fd, const FileStamp& stamp) {
  timespec times[2];
  times[0] = {0, UTIME_OMIT};  // the access time is the host's own business
  if (ValidHostTime(stamp)) {
    times[1] = {static_cast<std::time_t>(stamp.host_seconds), static_cast<long>(stamp.host_nanoseconds)};
  } else {
    times[1] = {UnpackLocalTime(stamp.time, stamp.date), 0};
  }
  return futimens(fd, times) == 0 ? 0 : errno;
}

// Only regular files open for reading: a pipe or socket would block the program waiting for a
// partner that never comes, and a device has no end (/dev/zero) or blocks (/dev/tty); a
// directory is no file. DOS answers all of them as it answers a directory entry. A file opened
// only for writing, or created, may be a device (the host's null or full device, as DOS's NUL).
bool AdmittedAsFile(const struct stat& st, int flags) {
  if (S_ISREG(st.st_mode)) return true;
  const bool writing = (flags & O_ACCMODE) == O_WRONLY || (flags & O_CREAT);
  return writing && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

// Glob-style matching: '*' any run of characters, '?' one character (a multibyte character is
// one), letters without regard to ASCII case.
const std::u32string& CodePointsInto(std::string_view utf8, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const u8 lead = static_cast<u8>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<u8>(utf8[i + k]) & 0x3F);
    out.push_back(c < 0x80 ? static_cast<char32_t>(FoldCase(static_cast<char>(c))) : c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  CodePointsInto(utf8, out);
  return out;
}

// A DOS name's characters, into `out` (kept from one name to the next of a search).
const std::u32string& DosNameCodePoints(std::string_view dos_name, std::u32string& out) {
  return sjis::IsAscii(dos_name) ? CodePointsInto(dos_name, out) : CodePointsInto(sjis::ToUtf8(dos_name), out);
}

bool GlobMatches(const std::u32string& pattern, const std::u32string& name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u32string::npos, resume = 0;
  while (n < name.size()) {
    // A '*' is a wildcard even where the name holds a '*' itself.
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

u8 AttributeOf(std::string_view name, const struct stat& st) {
  u8 attr = S_ISDIR(st.st_mode) ? attribute::kDirectory : attribute::kArchive;
  if (!name.empty() && name.front() == '.') attr |= attribute::kHidden;
  if (!(st.st_mode & S_IWUSR)) attr |= attribute::kReadOnly;
  return attr;
}

// What the mask admits besides plain files: DOS always returns normal, read-only and archive
// entries, and hidden ones and directories only when asked for.
bool Admitted(u8 entry_attribute, u8 mask) {
  const u8 special = entry_attribute & (attribute::kHidden | attribute::kDirectory);
  return (special & mask) == special;
}

// A new file of a name no other has, in the folder, with the permissions any created file gets
// (0666 less the umask), as the copy will have them. Its descriptor, or -1 with errno.
int CreateTemporary(const std::string& folder, std::string& path) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr int kTries = 64;
  std::random_device random;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    path = folder + std::string(kPartialCopyPrefix);
    for (int i = 0; i < 6; ++i) path += kLetters[random() % kLetters.size()];
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool MatchesSearchPattern(std::string_view pattern, std::string_view name) {
  return GlobMatches(CodePoints(pattern), CodePoints(name));
}

struct Dos::OpenFile {
  int fd = -1;
  std::string host_path;
  u8 access = access::kReadOnly;
  u32 bytes_read = 0;
  u32 bytes_written = 0;
  // A regular file opened for reading only: its size at the open, -1 for any other file. A host
  // read that comes up short at or past it has met the end, and needs no second call to see
  // it; the file is still read as the host has it.
  off_t size_at_open = -1;
  std::optional<FileStamp> stamp;  // set with 5701h: applied again when the file is closed
  // A copy's replacement: written at host_path, put at final_path by Commit.
  std::string final_path;
  int partial_slot = -1;
  bool replacement() const { return !final_path.empty(); }
  // The name faults are injected by and the file is known by.
  const std::string& name_path() const { return replacement() ? final_path : host_path; }
};

struct Dos::CachedFolder {
  std::string path;
  dev_t device;
  ino_t inode;
  timespec modified;
  timespec changed;
  FolderNames names;
};

Dos::Dos() = default;

Dos::~Dos() {
  DropFoundOpen();
  // The end of the program closes every handle, as DOS does; a copy not put in place goes.
  for (u16 h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (files_[h]) Close(h);
  }
}

// --- Names ---

// A folder's names are read once and kept while the folder stays as it was; the changes the
// file services make themselves drop them at once (a folder's time stamp may not move within
// the host's clock tick).
const FolderNames& Dos::Folder(const std::string& host_folder) const {
  const std::string& path = host_folder.empty() ? std::string(".") : host_folder;
  struct stat st {};
  bool listed = stat(path.c_str(), &st) == 0;
  // A folder in an archive holds while the archive file does.
  const bool in_archive = (!listed || S_ISREG(st.st_mode)) && host_files_.ArchiveFolderStatus(path, st);
  listed = listed || in_archive;
  const CachedFolder* cached = folder_cache_.get();
  if (listed && cached && cached->path == path && cached->device == st.st_dev && cached->inode == st.st_ino &&
      cached->modified.tv_sec == st.st_mtim.tv_sec && cached->modified.tv_nsec == st.st_mtim.tv_nsec &&
      cached->changed.tv_sec == st.st_ctim.tv_sec && cached->changed.tv_nsec == st.st_ctim.tv_nsec) {
    return cached->names;
  }
  folder_cache_ = std::make_unique<CachedFolder>(
      CachedFolder{path, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim,
                   in_archive ? host_files_.ArchiveFolderNames(path) : listed ? FolderNames::Read(path) : FolderNames()});
  if (!listed) folder_cache_->path.clear();
  return folder_cache_->names;
}

void Dos::FolderChanged() const {
  folder_cache_.reset();
  DropFoundOpen();  // the name may be another file's now
}

void Dos::DropFoundOpen() const {
  if (found_open_.fd >= 0) close(found_open_.fd);
  found_open_.fd = -1;
  found_open_.host_path.clear();
}

void Dos::SearchedFolder::Open(const std::string& host_folder) {
  Close();
  fd_ = open(host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) path_ = host_folder;
}

void Dos::SearchedFolder::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
}

int Dos::SearchedFolder::DescriptorOf(const std::string& host_folder) const {
  return fd_ >= 0 && host_folder == path_ ? fd_ : -1;
}

int Dos::SearchedFolder::Entry(const std::string& host_path, const char*& name) const {
  if (fd_ < 0) return -1;
  std::size_t start = 0;  // the current folder's entries come as their names alone
  if (path_ != ".") {
    if (!host_path.starts_with(path_)) return -1;
    start = path_.size();
    if (path_.back() != '/') {
      if (host_path.size() <= start || host_path[start] != '/') return -1;
      ++start;
    }
  }
  const std::string_view rest = std::string_view(host_path).substr(start);
  if (rest.empty() || rest == "." || rest == ".." || rest.find('/') != std::string_view::npos) return -1;
  name = host_path.c_str() + start;
  return fd_;
}

const InjectedFault* Dos::FaultFor(InjectedFault::Operation op, const std::string& host_path) const {
  for (const InjectedFault& fault : faults_) {
    if (fault.operation == op && host_path.ends_with(fault.name_suffix)) return &fault;
  }
  return nullptr;
}

Dos::OpenFile* Dos::FileAt(u16 handle) const {
  if (handle < kFirstFileHandle || handle >= kMaxHandles) return nullptr;
  return files_[handle].get();
}

int Dos::FreeHandle() const {
  for (u16 h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (!files_[h]) return h;
  }
  return -1;
}

DosResult<u16> Dos::OpenHost(const std::string& host_path, int flags, u8 access_code) {
  const int handle = FreeHandle();
  if (handle < 0) return {0, dos_error::kTooManyOpenFiles};
  // Non-blocking, so that a pipe cannot hold up the open. A regular file's reads and writes
  // never block whatever the flag says, so only a device admitted for writing has it taken off.
  struct stat st;
  bool statted = false;
  int fd = -1;
  int open_errno = 0;
  if (found_open_.fd >= 0 && flags == O_RDONLY && host_path == found_open_.host_path) {
    // The search opened it, with these flags, a moment ago.
    fd = std::exchange(found_open_.fd, -1);
    st = found_open_.st;
    statted = true;
    found_open_.host_path.clear();
  } else {
    // An entry of the folder searched last is opened by its name in it.
    const char* entry_name = nullptr;
    const int folder = (flags & O_CREAT) ? -1 : searched_.Entry(host_path, entry_name);
    const int host_flags = flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd = folder >= 0 ? openat(folder, entry_name, host_flags, 0666) : open(host_path.c_str(), host_flags, 0666);
    open_errno = errno;
  }
  if (fd < 0 && open_errno == ENOTDIR && host_files_.InArchive(host_path)) {
    // An archive is a write-protected disk.
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT)) return {0, dos_error::kWriteProtected};
    const ArchiveOpen entry = host_files_.OpenInArchive(host_path);
    if (entry.fd < 0) return {0, entry.error};
    fd = entry.fd;
  } else if (fd < 0) {
    return {0, ErrorFor(open_errno, host_path, HostCall::kOpen)};
  }
  if ((!statted && fstat(fd, &st) != 0) || !AdmittedAsFile(st, flags)) {
    close(fd);
    return {0, dos_error::kAccessDenied};
  }
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->host_path = host_path;
  file->access = access_code;
  if (S_ISREG(st.st_mode) && access_code == access::kReadOnly) file->size_at_open = st.st_size;
  files_[handle] = std::move(file);
  return {static_cast<u16>(handle), dos_error::kNone};
}

DosResult<u16> Dos::AdoptReadOnly(int fd, std::string host_path) {
  const int handle = FreeHandle();
  if (handle < 0) {
    close(fd);
    return {0, dos_error::kTooManyOpenFiles};
  }
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->host_path = std::move(host_path);
  file->access = access::kReadOnly;
  files_[handle] = std::move(file);
  return {static_cast<u16>(handle), dos_error::kNone};
}

DosResult<u16> Dos::Open(std::string_view name, u8 access_code) {
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (access_code > access::kReadWrite) return {0, dos_error::kInvalidAccessCode};
  if (name.size() > kPathMax) return {0, dos_error::kPathNotFound};
  // The name as written is that file when it exists: one open, no look-up.
  const std::optional<std::string> exact = ExactHostPath(name);
  if (exact && !FaultFor(InjectedFault::Operation::kOpen, *exact)) {
    const DosResult<u16> opened = OpenHost(*exact, kFlags[access_code], access_code);
    if (opened.ok() || (opened.error != dos_error::kFileNotFound && opened.error != dos_error::kPathNotFound)) {
      return opened;
    }
  }
  const std::optional<std::string> host_path = HostPath(name);
  if (!host_path) return {0, dos_error::kFileNotFound};
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kOpen, *host_path)) return {0, fault->error};
  return OpenHost(*host_path, kFlags[access_code], access_code);
}

DosResult<u16> Dos::Create(std::string_view name) {
  const std::optional<std::string> host_path = Resolve(name, Lookup::kCreate);
  if (!host_path) return {0, dos_error::kPathNotFound};
  if (host_files_.InArchive(*host_path)) return {0, dos_error::kWriteProtected};
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kCreate, *host_path)) return {0, fault->error};
  FolderChanged();
  return OpenHost(*host_path, O_RDWR | O_CREAT | O_TRUNC, access::kReadWrite);
}

std::string Dos::NameOf(u16 handle) const {
  const OpenFile* file = FileAt(handle);
  if (!file) return {};
  const std::string& path = file->name_path();
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string_view base = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (const FolderEntry* entry = Folder(folder).FindHost(base); entry && !entry->dos.empty()) return entry->dos;
  return OwnDosName(base).value_or(std::string());
}

DosResult<u16> Dos::CreateReplacement(std::string_view name, u16 source_handle) {
  std::optional<std::string> host_path = Resolve(name, Lookup::kCreate);
  if (!host_path || host_path->ends_with('/')) return {0, dos_error::kPathNotFound};
  if (host_files_.InArchive(*host_path)) return {0, dos_error::kWriteProtected};
  const std::size_t slash = host_path->rfind('/');
  const std::string folder = slash == std::string::npos ? "" : host_path->substr(0, slash + 1);
  // The copy of a file takes that file's own host name.
  const PathParts parts = SplitParts(SplitDrive(name).rest);
  if (const OpenFile* source = FileAt(source_handle); source && !parts.parts.empty() &&
                                                      parts.parts.back() == NameOf(source_handle)) {
    const std::string& source_path = source->name_path();
    *host_path = folder + source_path.substr(source_path.rfind('/') + 1);
  }
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kCreate, *host_path)) return {0, fault->error};
  // A folder, a pipe, a socket or a device of that name is no file to replace: the copy is
  // refused as DOS refuses a copy onto a directory, and the node stays. A link is replaced
  // itself, whatever it points to.
  if (struct stat st; lstat(host_path->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return {0, dos_error::kAccessDenied};
  }
  const int handle = FreeHandle();
  if (handle < 0) return {0, dos_error::kTooManyOpenFiles};
  std::string temporary;
  const int fd = CreateTemporary(folder, temporary);
  if (fd < 0) return {0, ErrorFor(errno, *host_path, HostCall::kOpen)};
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->host_path = temporary;
  file->final_path = *host_path;
  file->access = access::kReadWrite;
  file->partial_slot = RememberPartialCopy(temporary);
  files_[handle] = std::move(file);
  return {static_cast<u16>(handle), dos_error::kNone};
}

u16 Dos::Commit(u16 handle) {
  OpenFile* file = FileAt(handle);
  if (!file || !file->replacement()) return Close(handle);
  const std::string temporary = file->host_path;
  const std::string final_path = file->final_path;
  const int slot = file->partial_slot;
  file->partial_slot = -1;
  file->final_path.clear();  // the close below leaves the file where it is
  const InjectedFault* fault = FaultFor(InjectedFault::Operation::kClose, final_path);
  u16 error = Close(handle);
  if (fault) error = fault->error;
  // rename replaces a link itself and leaves what it points to alone.
  if (error == dos_error::kNone && rename(temporary.c_str(), final_path.c_str()) != 0) {
    error = ErrorFor(errno, final_path, HostCall::kOther);
  }
  if (error != dos_error::kNone) unlink(temporary.c_str());
  ForgetPartialCopy(slot);
  FolderChanged();
  return error;
}

DosResult<u16> Dos::Read(u16 handle, u8* into, u16 count) {
  OpenFile* file = FileAt(handle);
  if (!file) return {0, dos_error::kInvalidHandle};
  if (file->access == access::kWriteOnly) return {0, dos_error::kAccessDenied};
  u16 moved = 0;
  while (moved < count) {
    const ssize_t n = read(file->fd, into + moved, count - moved);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {0, dos_error::FromErrno(errno, HostCall::kRead)};
    if (n == 0) break;
    moved = static_cast<u16>(moved + n);
    if (file->size_at_open >= 0 && moved < count && file->bytes_read + moved >= file->size_at_open) break;
  }
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kRead, file->name_path())) {
    const u32 allowed = fault->after_bytes > file->bytes_read ? fault->after_bytes - file->bytes_read : 0;
    if (moved > allowed) {
      // The bytes past the fault were never read, as far as the program can tell.
      lseek(file->fd, -static_cast<off_t>(moved - allowed), SEEK_CUR);
      file->bytes_read += allowed;
      if (fault->error != dos_error::kNone) return {0, fault->error};
      moved = static_cast<u16>(allowed);
    }
  }
  file->bytes_read += moved;
  if (file_work_) file_work_();
  return {moved, dos_error::kNone};
}

// Writing nothing sets the end of the file where the file pointer stands, as function 40h does.
u16 Dos::TruncateHere(OpenFile& file) {
  struct stat st;
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return dos_error::kNone;
  const off_t here = lseek(file.fd, 0, SEEK_CUR);
  if (here < 0 || ftruncate(file.fd, here) != 0) return dos_error::FromErrno(errno, HostCall::kWrite);
  return dos_error::kNone;
}

DosResult<u16> Dos::Write(u16 handle, const u8* from, u16 count) {
  OpenFile* file = FileAt(handle);
  if (!file) return {0, dos_error::kInvalidHandle};
  if (file->access == access::kReadOnly) return {0, dos_error::kAccessDenied};
  if (count == 0) return {0, TruncateHere(*file)};
  u16 wanted = count;
  u16 fault_error = dos_error::kNone;
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kWrite, file->name_path())) {
    const u32 allowed = fault->after_bytes > file->bytes_written ? fault->after_bytes - file->bytes_written : 0;
    if (count > allowed) {
      wanted = static_cast<u16>(allowed);
      fault_error = fault->error;
    }
  }
  u16 moved = 0;
  while (moved < wanted) {
    const ssize_t n = write(file->fd, from + moved, wanted - moved);
    if (n < 0 && errno == EINTR) continue;
    // A full disk takes what it can and says no more, as DOS does: the count tells.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) break;
    if (n < 0) return {0, dos_error::FromErrno(errno, HostCall::kWrite)};
    if (n == 0) break;
    moved = static_cast<u16>(moved + n);
  }
  file->bytes_written += moved;
  if (fault_error != dos_error::kNone) return {0, fault_error};
  if (file_work_) file_work_();
  return {moved, dos_error::kNone};
}

u16 Dos::Close(u16 handle) {
  OpenFile* file = FileAt(handle);
  if (!file) return dos_error::kInvalidHandle;
  // After the last write, so that nothing moves the time stamp again. Its failure was reported
  // when it was set.
  if (file->stamp) ApplyStamp(file->fd, *file->stamp);
  const InjectedFault* fault = FaultFor(InjectedFault::Operation::kClose, file->name_path());
  const int closed = close(file->fd);
  const int close_errno = errno;
  if (file->replacement()) {
    // A copy closed without being put in place is no copy.
    unlink(file->host_path.c_str());
    ForgetPartialCopy(file->partial_slot);
  }
  files_[handle].reset();
  if (fault) return fault->error;
  if (closed != 0 && close_errno != EINTR) return dos_error::FromErrno(close_errno, HostCall::kClose);
  return dos_error::kNone;
}

u16 Dos::Delete(std::string_view name) {
  const std::optional<std::string> host_path = HostPath(name);
  if (!host_path) return dos_error::kFileNotFound;
  if (host_files_.InArchive(*host_path)) return dos_error::kWriteProtected;
  if (unlink(host_path->c_str()) != 0) return ErrorFor(errno, *host_path, HostCall::kOther);
  FolderChanged();
  return dos_error::kNone;
}

DosResult<FileStamp> Dos::GetFileTime(u16 handle) {
  OpenFile* file = FileAt(handle);
  if (!file) return {{}, dos_error::kInvalidHandle};
  struct stat st;
  if (fstat(file->fd, &st) != 0) return {{}, dos_error::FromErrno(errno)};
  return {StampOf(st), dos_error::kNone};
}

u16 Dos::SetFileTime(u16 handle, const FileStamp& stamp) {
  OpenFile* file = FileAt(handle);
  if (!file) return dos_error::kInvalidHandle;
  file->stamp = stamp;
  const int error = ApplyStamp(file->fd, stamp);
  return error == 0 ? dos_error::kNone : dos_error::FromErrno(error);
}

// The directory part ends after the last separator (a ':' included), as SplitPath has it, so
// that the file loop's paths are that part and a found name.
u16 Dos::FindFirst(std::string_view pattern, u8 attribute_mask) {
  if (!transfer_) return dos_error::kNoMoreFiles;
  transfer_->pending.clear();
  transfer_->host_directory.clear();
  search_mask_ = attribute_mask;
  if (pattern.find('\0') != std::string_view::npos || pattern.size() > kPathMax) return dos_error::kPathNotFound;
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (IsLeadByte(static_cast<u8>(pattern[i])) && i + 1 < pattern.size()) ++i;
    else if (IsDosSeparator(pattern[i])) name_start = i + 1;
  }
  const std::string_view directory_part = pattern.substr(0, name_start);
  const std::string_view name = pattern.substr(name_start);
  // The directory as written, when it is one; else looked up part by part.
  std::optional<std::string> directory = directory_part.empty() ? std::optional<std::string>(".") : ExactHostPath(directory_part);
  if (!directory || !host_files_.IsFolder(*directory)) directory = HostPath(directory_part);
  if (!directory || !host_files_.IsFolder(*directory)) return dos_error::kPathNotFound;
  transfer_->host_directory = *directory;
  searched_.Open(*directory);
  transfer_->dos_directory.assign(directory_part);
  if (HasWildcard(name)) {
    transfer_->pending = Matches(*directory, name);
  } else if (name == "." || name == "..") {
    // Not entries of their own: the search never returns them.
  } else if (const std::optional<std::string> utf8 = ToHostEncoding(name);
             utf8 && !utf8->empty() && !IsPartialCopy(*utf8) && host_files_.Exists(Join(*directory, *utf8))) {
    // A name without wildcards is looked up, not searched for: the exact name is that file.
    transfer_->pending.push_back({*utf8, std::string(name), false});
  } else if (const FolderEntry* entry = name.empty() ? nullptr : Folder(*directory).Find(name)) {
    transfer_->pending.push_back(*entry);
  }
  return FillRecord();
}

// The entries that match, in the search's order, kept last first so that each step takes the
// back. A name matches by its DOS name, and one that has only an alias by its host name too.
std::vector<FolderEntry> Dos::Matches(const std::string& directory, std::string_view name_pattern) const {
  const std::u32string pattern = CodePoints(sjis::ToUtf8(name_pattern));
  // "*", a folder's every entry (the pattern a folder given as a parameter is searched with),
  // matches any name: no name needs taking apart into characters.
  const bool any_name = !pattern.empty() && pattern.find_first_not_of(U'*') == std::u32string::npos;
  const auto& entries = Folder(directory).Entries();
  std::vector<FolderEntry> found;
  found.reserve(entries.size());
  std::u32string characters;  // one name's, kept from entry to entry
  for (const FolderEntry& entry : entries) {
    bool matches = !entry.dos.empty() && (any_name || GlobMatches(pattern, DosNameCodePoints(entry.dos, characters)));
    if (!matches && (entry.alias || entry.dos.empty()) && IsValidUtf8(entry.host)) {
      matches = any_name || GlobMatches(pattern, CodePointsInto(entry.host, characters));
    }
    if (matches) found.push_back(entry);
  }
  std::reverse(found.begin(), found.end());
  return found;
}

u16 Dos::FindNext() {
  if (!transfer_) return dos_error::kNoMoreFiles;
  return FillRecord();
}

void Dos::ReportSkipped(std::string_view path, std::string_view reason) const {
  if (report_) report_->Add("skipped '" + std::string(path) + "': " + std::string(reason));
}

u16 Dos::FillRecord() {
  DropFoundOpen();
  while (!transfer_->pending.empty()) {
    const FolderEntry entry = std::move(transfer_->pending.back());
    transfer_->pending.pop_back();
    // The file loop makes a path of the directory and the name; one that does not fit would be
    // cut into another file's name.
    const bool too_long = transfer_->dos_directory.size() + entry.dos.size() > kPathMax;
    struct stat st;
    // An entry that went away since the search began is passed over. One of the folder held
    // open is looked at by its name in it.
    const int folder = entry.host.find('/') == std::string::npos ? searched_.DescriptorOf(transfer_->host_directory) : -1;
    // For a caller that opens what it finds, the entry is opened here, as that open would, and
    // its status is the opened file's; a name that does not open is looked at as any other.
    int opened = -1;
    if (!too_long && folder >= 0 && transfer_->opens_each_found && !entry.dos.empty()) {
      opened = openat(folder, entry.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (opened < 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
      if (opened >= 0 && fstat(opened, &st) != 0) {
        close(opened);
        opened = -1;
      }
    }
    if (!too_long && opened < 0 &&
        !(folder >= 0 ? fstatat(folder, entry.host.c_str(), &st, 0) == 0
                      : host_files_.Stat(Join(transfer_->host_directory, entry.host), st))) {
      continue;
    }
    const u8 attr = too_long ? attribute::kArchive : AttributeOf(entry.host, st);
    if (!Admitted(attr, search_mask_)) {
      if (opened >= 0) close(opened);
      continue;
    }
    if (opened >= 0) {
      // Named as the open will name it: the folder and the name, or the name alone in the
      // current folder.
      found_open_.host_path = transfer_->host_directory == "." ? entry.host : Join(transfer_->host_directory, entry.host);
      found_open_.fd = opened;
      found_open_.st = st;
    }
    if (entry.dos.empty() || too_long) {
      ReportSkipped(ShownPath(transfer_->dos_directory) + Printable(entry.host),
                    too_long ? "the path is longer than 4,095 bytes" : "no DOS name for it");
      continue;
    }
    const PackedTime packed = PackLocalTime(st.st_mtim.tv_sec);
    transfer_->attribute = attr;
    transfer_->time = packed.time;
    transfer_->date = packed.date;
    transfer_->size = S_ISDIR(st.st_mode) ? 0 : static_cast<u32>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    transfer_->name.Assign(entry.dos);
    return dos_error::kNone;
  }
  return dos_error::kNoMoreFiles;
}

bool Dos::NamesOpenFile(u16 handle, std::string_view name) {
  const OpenFile* file = FileAt(handle);
  const std::optional<std::string> host_path = HostPath(name);
  if (!file || !host_path) return false;
  struct stat open_file, named;
  if (fstat(file->fd, &open_file) != 0 || stat(host_path->c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int Dos::OpenHandles() const {
  return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const auto& f) { return f != nullptr; }));
}

}  // namespace orv::platform
