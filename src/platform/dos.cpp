#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/sjis.h"

namespace orv::platform {
namespace {

using dos_error::HostCall;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // what ToUtf8 gives for no character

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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// "X:" at the start names the current directory: there is only one drive, the host's.
std::string_view WithoutDrive(std::string_view name) {
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
  return name;
}

// The name in the host's encoding; nothing when it holds a byte sequence that is no character
// or a NUL, which no host name can hold.
std::optional<std::string> ToHostEncoding(std::string_view sjis_name) {
  if (sjis_name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string utf8 = sjis::ToUtf8(sjis_name);
  if (utf8.find(kReplacementCharacter) != std::string::npos) return std::nullopt;
  return utf8;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every entry of a directory but '.' and '..'; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// The entry of the directory that is this component, as DOS would find it: the component as
// written, or else the first entry (bytewise) equal to it without regard to ASCII case.
std::string ResolveComponent(const std::string& directory, std::string_view component) {
  if (component == "." || component == ".." || Exists(Join(directory, component))) {
    return std::string(component);
  }
  std::vector<std::string> matches;
  for (std::string& entry : DirectoryEntries(directory)) {
    if (EqualIgnoringAsciiCase(entry, component)) matches.push_back(std::move(entry));
  }
  if (matches.empty()) return std::string(component);
  return *std::min_element(matches.begin(), matches.end());
}

// A name already in the host's encoding, walked component by component.
std::string ResolveHostName(std::string_view utf8_name) {
  std::string_view rest = WithoutDrive(utf8_name);
  const bool absolute = !rest.empty() && IsSeparator(rest.front());
  const bool trailing_separator = !rest.empty() && IsSeparator(rest.back());
  std::string path = absolute ? "/" : "";
  bool any_component = false;
  while (!rest.empty()) {
    const auto end = std::find_if(rest.begin(), rest.end(), IsSeparator);
    const std::string_view component(rest.data(), static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(component.size() + (end == rest.end() ? 0 : 1));
    if (component.empty()) continue;
    path = Join(path, ResolveComponent(path.empty() ? "." : path, component));
    any_component = true;
  }
  if (!any_component) return absolute ? "/" : (utf8_name.empty() ? "" : ".");
  if (trailing_separator) path += '/';
  return path;
}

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

// A pipe or socket would block the program on open or read, waiting for a partner that never
// comes; DOS has nothing like them. Character devices (the host's null device, say) act as DOS
// devices do.
bool AdmittedAsFile(const struct stat& st) { return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode); }

// Glob-style matching: '*' any run of characters, '?' one character (a multibyte character is
// one), letters without regard to ASCII case.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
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
  std::optional<FileStamp> stamp;  // set with 5701h: applied again when the file is closed
};

Dos::Dos() = default;

Dos::~Dos() {
  // The end of the program closes every handle, as DOS does.
  for (u16 h = kFirstFileHandle; h < kMaxHandles; ++h) {
    if (files_[h]) Close(h);
  }
}

std::optional<std::string> Dos::HostPath(std::string_view name) const {
  const std::optional<std::string> utf8 = ToHostEncoding(name);
  if (!utf8) return std::nullopt;
  return ResolveHostName(*utf8);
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
  // Non-blocking only for the open itself, so that a pipe cannot hold it up.
  const int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return {0, ErrorFor(errno, host_path, HostCall::kOpen)};
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !AdmittedAsFile(st)) {
    close(fd);
    return {0, dos_error::kAccessDenied};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->host_path = host_path;
  file->access = access_code;
  files_[handle] = std::move(file);
  return {static_cast<u16>(handle), dos_error::kNone};
}

DosResult<u16> Dos::Open(std::string_view name, u8 access_code) {
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (access_code > access::kReadWrite) return {0, dos_error::kInvalidAccessCode};
  const std::optional<std::string> host_path = HostPath(name);
  if (!host_path) return {0, dos_error::kFileNotFound};
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kOpen, *host_path)) return {0, fault->error};
  return OpenHost(*host_path, kFlags[access_code], access_code);
}

DosResult<u16> Dos::Create(std::string_view name) {
  const std::optional<std::string> host_path = HostPath(name);
  if (!host_path) return {0, dos_error::kPathNotFound};
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kCreate, *host_path)) return {0, fault->error};
  return OpenHost(*host_path, O_RDWR | O_CREAT | O_TRUNC, access::kReadWrite);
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
  }
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kRead, file->host_path)) {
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
  if (const InjectedFault* fault = FaultFor(InjectedFault::Operation::kWrite, file->host_path)) {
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
  return {moved, dos_error::kNone};
}

u16 Dos::Close(u16 handle) {
  OpenFile* file = FileAt(handle);
  if (!file) return dos_error::kInvalidHandle;
  // After the last write, so that nothing moves the time stamp again. Its failure was reported
  // when it was set.
  if (file->stamp) ApplyStamp(file->fd, *file->stamp);
  const InjectedFault* fault = FaultFor(InjectedFault::Operation::kClose, file->host_path);
  const int closed = close(file->fd);
  const int close_errno = errno;
  files_[handle].reset();
  if (fault) return fault->error;
  if (closed != 0 && close_errno != EINTR) return dos_error::FromErrno(close_errno, HostCall::kClose);
  return dos_error::kNone;
}

u16 Dos::Delete(std::string_view name) {
  const std::optional<std::string> host_path = HostPath(name);
  if (!host_path) return dos_error::kFileNotFound;
  if (unlink(host_path->c_str()) != 0) return ErrorFor(errno, *host_path, HostCall::kOther);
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

u16 Dos::FindFirst(std::string_view pattern, u8 attribute_mask) {
  if (!transfer_) return dos_error::kNoMoreFiles;
  transfer_->pending.clear();
  transfer_->host_directory.clear();
  search_mask_ = attribute_mask;
  if (pattern.find('\0') != std::string_view::npos) return dos_error::kPathNotFound;
  const std::string utf8 = sjis::ToUtf8(pattern);
  const std::string_view whole = utf8;
  // The name part starts after the last separator, or after a leading drive.
  std::size_t name_start = whole.size() - WithoutDrive(whole).size();
  for (std::size_t i = name_start; i < whole.size(); ++i) {
    if (IsSeparator(whole[i])) name_start = i + 1;
  }
  const std::string_view directory_part = whole.substr(0, name_start);
  const std::string directory = directory_part.empty() ? "." : ResolveHostName(directory_part);
  if (!IsDirectory(directory)) return dos_error::kPathNotFound;
  transfer_->host_directory = directory;
  transfer_->pending = Matches(directory, whole.substr(name_start), attribute_mask);
  return FillRecord();
}

// The entries that match, sorted bytewise, kept last first so that each step takes the back.
std::vector<std::string> Dos::Matches(const std::string& directory, std::string_view name_pattern, u8 mask) const {
  // A name without wildcards that exists as written is that entry alone, found without listing
  // the folder: a shell hands over thousands of such names for one folder.
  if (name_pattern.find_first_of("*?") == std::string_view::npos && sjis::FromUtf8(name_pattern)) {
    struct stat st;
    const std::string name(name_pattern);
    if (!name.empty() && name != "." && name != ".." && stat(Join(directory, name).c_str(), &st) == 0)
      return Admitted(AttributeOf(name, st), mask) ? std::vector<std::string>{name} : std::vector<std::string>{};
  }
  const std::u32string pattern = CodePoints(name_pattern);
  std::vector<std::string> found;
  for (std::string& name : DirectoryEntries(directory)) {
    if (!sjis::FromUtf8(name) || !GlobMatches(pattern, CodePoints(name))) continue;
    struct stat st;
    if (stat(Join(directory, name).c_str(), &st) != 0) continue;
    if (Admitted(AttributeOf(name, st), mask)) found.push_back(std::move(name));
  }
  std::sort(found.rbegin(), found.rend());
  return found;
}

u16 Dos::FindNext() {
  if (!transfer_) return dos_error::kNoMoreFiles;
  return FillRecord();
}

u16 Dos::FillRecord() {
  while (!transfer_->pending.empty()) {
    const std::string name = std::move(transfer_->pending.back());
    transfer_->pending.pop_back();
    struct stat st;
    // An entry that went away since the search began is passed over.
    if (stat(Join(transfer_->host_directory, name).c_str(), &st) != 0) continue;
    const std::optional<std::string> sjis_name = sjis::FromUtf8(name);
    if (!sjis_name) continue;
    const PackedTime packed = PackLocalTime(st.st_mtim.tv_sec);
    transfer_->attribute = AttributeOf(name, st);
    transfer_->time = packed.time;
    transfer_->date = packed.date;
    transfer_->size = S_ISDIR(st.st_mode) ? 0 : static_cast<u32>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    transfer_->name.Assign(*sjis_name);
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
