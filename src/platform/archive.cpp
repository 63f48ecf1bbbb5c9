#include "platform/archive.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/archive_library.h"
#include "platform/dos_errors.h"
#include "platform/host_path.h"

namespace orv::platform {
namespace {

// libarchive's calls, through the library that Reader::Start has loaded before any of them.
const ArchiveLibrary& La() { return *ArchiveLibrary::Get(); }

constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr std::string_view kUtf8Locale = "C.UTF-8";
constexpr const char* kEntryFileName = "orv-archive-entry";
constexpr std::string_view kNoName = "it has no name";

// The formats and filters read, and no others: with every format on, an empty file opens as
// an empty archive and a text file that starts "#mtree" as one whose entries read host files.
void EnableFormats(archive* a) {
  La().archive_read_support_format_zip(a);
  La().archive_read_support_format_lha(a);
  La().archive_read_support_format_tar(a);
  La().archive_read_support_format_7zip(a);
  La().archive_read_support_format_cab(a);
  La().archive_read_support_filter_gzip(a);
  La().archive_read_support_filter_bzip2(a);
  La().archive_read_support_filter_xz(a);
  // LZH headers of their day carry Shift-JIS names and no word of their charset.
  La().archive_read_set_format_option(a, "lha", "hdrcharset", "CP932");
}

std::string MiB(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string Quoted(const std::string& shown, std::string_view inner) {
  return "'" + host_path::Printable(shown + "/" + std::string(inner)) + "'";
}

// The parts of an entry's name without empty and "." parts, or why it has none inside the
// archive.
struct CleanName {
  std::string path;
  std::string refused;
};

CleanName Cleaned(std::string_view name) {
  if (name.starts_with('/')) return {"", "its name is absolute"};
  std::string path;
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return {"", "its name leads outside the archive"};
    if (!path.empty()) path += '/';
    path += part;
  }
  return {path, path.empty() ? std::string(kNoName) : ""};
}

std::uint64_t DeclaredSize(archive_entry* entry) {
  return La().archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(std::max<la_int64_t>(La().archive_entry_size(entry), 0)) : 0;
}

std::string_view ParentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A descriptor that holds the bytes, with the entry's time, at offset 0: the file services read
// it as they read any file.
int DescriptorOf(const std::string& bytes, const ArchiveNode& node) {
  const int fd = memfd_create(kEntryFileName, MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(node.seconds), node.nanoseconds}};
  futimens(fd, times);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// A tar header's checksum: the sum of its bytes with the checksum field taken as spaces.
bool IsTarHeader(const u8* block, std::size_t size) {
  constexpr std::size_t kBlock = 512, kSumAt = 148, kSumBytes = 8;
  if (size < kBlock) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= kSumAt && i < kSumAt + kSumBytes) ? ' ' : block[i];
  unsigned stored = 0;
  for (std::size_t i = kSumAt; i < kSumAt + kSumBytes && block[i] >= '0' && block[i] <= '7'; ++i) stored = stored * 8 + (block[i] - '0');
  return stored == sum;
}

// An LZH header's method ("-lh5-") after its size and checksum bytes, which may read "Pi".
bool IsLzhHeader(const u8* block, std::size_t size) {
  constexpr std::size_t kMethodAt = 2, kMethodBytes = 5;
  if (size < kMethodAt + kMethodBytes) return false;
  return block[kMethodAt] == '-' && block[kMethodAt + 1] == 'l' && block[kMethodAt + kMethodBytes - 1] == '-';
}

// A file that starts as a Pi picture does is a picture, unless it is a tar whose first name
// begins so or an LZH whose first header's size and checksum read so: a shell-expanded list of
// a thousand pictures then costs a read each, not a libarchive each.
bool StartsAsPicture(int fd) {
  static constexpr u8 kPiSignature[] = {'P', 'i'};
  u8 block[512];
  const ssize_t n = pread(fd, block, sizeof block, 0);
  if (n < static_cast<ssize_t>(sizeof kPiSignature) || std::memcmp(block, kPiSignature, sizeof kPiSignature) != 0) return false;
  const std::size_t size = static_cast<std::size_t>(n);
  return !IsTarHeader(block, size) && !IsLzhHeader(block, size);
}

// Names are converted for the locale in effect: libarchive's calls run under a UTF-8 locale of
// this thread only, and the program's own stays as it is.
class LocaleScope {
 public:
  explicit LocaleScope(locale_t utf8) : saved_(utf8 ? uselocale(utf8) : static_cast<locale_t>(0)) {}
  ~LocaleScope() {
    if (saved_) uselocale(saved_);
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  locale_t saved_;
};

}  // namespace

// One pass of libarchive over the file.
struct Archive::Reader {
  archive* a = nullptr;
  int fd = -1;
  locale_t utf8 = static_cast<locale_t>(0);  // the archive's
  std::size_t position = 0;      // the stream index of the next header
  std::uint64_t unpacked = 0;    // bytes this pass unpacked without being asked for them

  ~Reader() {
    if (a) {
      const LocaleScope scope(utf8);
      La().archive_read_free(a);
    }
    if (fd >= 0) close(fd);
  }

  // A regular file only: a pipe put in the archive's place would hold the run up.
  // The locale is made only for a file that may be an archive: libarchive's set-up converts
  // names for the locale in effect when it is made.
  static std::unique_ptr<Reader> Start(const std::string& host_path, Utf8Locale& utf8) {
    auto reader = std::make_unique<Reader>();
    reader->fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    // O_NONBLOCK stays: it means nothing for a regular file.
    if (reader->fd < 0 || fstat(reader->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (StartsAsPicture(reader->fd)) return nullptr;
    if (!ArchiveLibrary::Get()) return nullptr;
    reader->utf8 = utf8.Get();
    const LocaleScope scope(reader->utf8);
    reader->a = La().archive_read_new();
    if (!reader->a) return nullptr;
    EnableFormats(reader->a);
    if (La().archive_read_open_fd(reader->a, reader->fd, kReadBlockBytes) != ARCHIVE_OK) return nullptr;
    return reader;
  }

  // ARCHIVE_OK (a warning included) with the entry, ARCHIVE_EOF, or a failure.
  int Next(archive_entry*& entry) {
    const int r = La().archive_read_next_header(a, &entry);
    if (r == ARCHIVE_WARN || r == ARCHIVE_OK) {
      ++position;
      return ARCHIVE_OK;
    }
    return r;
  }

  std::string Error() const {
    const char* text = La().archive_error_string(a);
    return text ? host_path::Printable(text) : "unreadable";
  }

  // The current entry's bytes, up to the bound; nothing, with why, past it or on a failure.
  std::optional<std::string> Data(std::string& problem) {
    std::string bytes;
    char block[kReadBlockBytes];
    for (;;) {
      const la_ssize_t n = La().archive_read_data(a, block, sizeof block);
      if (n == 0) return bytes;
      if (n < 0) {
        problem = Error();
        return std::nullopt;
      }
      if (bytes.size() + static_cast<std::size_t>(n) > kArchiveEntryBytesMax) {
        problem = "larger than the " + MiB(kArchiveEntryBytesMax) + " a picture or document can be";
        return std::nullopt;
      }
      bytes.append(block, static_cast<std::size_t>(n));
    }
  }

  // Whether an entry is reached only by unpacking everything before it.
  bool Solid() const {
    const int format = La().archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    return La().archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE || format == ARCHIVE_FORMAT_7ZIP || format == ARCHIVE_FORMAT_CAB;
  }
};

Utf8Locale::~Utf8Locale() {
  if (locale_) freelocale(locale_);
}

locale_t Utf8Locale::Get() {
  if (!locale_) locale_ = newlocale(LC_ALL_MASK, std::string(kUtf8Locale).c_str(), static_cast<locale_t>(0));
  return locale_;
}

Archive::Archive(std::string host_path, std::string shown, Utf8Locale& utf8)
    : host_path_(std::move(host_path)), shown_(std::move(shown)), utf8_(utf8) {}

Archive::~Archive() = default;

std::unique_ptr<Archive> Archive::Open(const std::string& host_path, const std::string& shown, const Report& report,
                                       Utf8Locale& utf8) {
  std::unique_ptr<Archive> opened(new Archive(host_path, shown, utf8));
  opened->items_.emplace("", Item{});
  if (!opened->List(report)) return nullptr;
  return opened;
}

void Archive::Add(std::string inner_path, Item item) {
  const auto known = items_.find(inner_path);
  if (known != items_.end()) {
    // A later entry of the same name stands for it, as unpacking would leave it; a folder
    // that has entries in it stays one.
    if (known->second.node.kind == item.node.kind) known->second = std::move(item);
    return;
  }
  const std::string parent(ParentOf(inner_path));
  if (!items_.contains(parent)) Add(parent, Item{});
  children_[parent].emplace_back(LastPart(inner_path));
  items_.emplace(std::move(inner_path), std::move(item));
}

// Every header once, in the stream's order.
bool Archive::List(const Report& report) {
  std::unique_ptr<Reader> reader = Reader::Start(host_path_, utf8_);
  if (!reader) return false;
  const LocaleScope scope(reader->utf8);
  std::string last_name;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = reader->Next(entry);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) {
      if (reader->position == 0) return false;  // no entry at all: not an archive of ours
      report("'" + host_path::Printable(shown_) + "' is damaged after " + Quoted(shown_, last_name) + ": " +
             reader->Error() + "; the entries before it are shown");
      return true;
    }
    solid_ = reader->Solid();
    if (!ListEntry(*reader, entry, report, last_name)) return true;
  }
}

// One header: its entry added, or passed over with a line. False when the walk stops there.
bool Archive::ListEntry(Reader& reader, archive_entry* entry, const Report& report, std::string& last_name) {
  const std::size_t index = reader.position - 1;
  const char* raw = La().archive_entry_pathname(entry);
  if (!raw) raw = La().archive_entry_pathname_utf8(entry);
  if (!raw) {
    report("skipped an entry of '" + host_path::Printable(shown_) + "': its name cannot be read");
    return true;
  }
  const std::string name = raw;
  const auto skip = [&](const std::string& why) { report("skipped " + Quoted(shown_, name) + ": " + why); };
  const CleanName clean = Cleaned(name);
  const mode_t type = La().archive_entry_filetype(entry);
  if (clean.refused == kNoName && type == AE_IFDIR) return true;  // "./": the top folder itself
  if (!clean.refused.empty()) {
    skip(clean.refused);
    return true;
  }
  last_name = clean.path;
  Item item;
  item.index = index;
  item.node.seconds = La().archive_entry_mtime(entry);
  item.node.nanoseconds = La().archive_entry_mtime_nsec(entry);
  if (La().archive_entry_hardlink(entry) || type == AE_IFLNK) {
    skip("a link, not followed");
  } else if (type == AE_IFDIR) {
    Add(clean.path, std::move(item));
  } else if (type != AE_IFREG) {
    skip("not a file");
  } else if (const std::uint64_t size = DeclaredSize(entry); size > kArchiveEntryBytesMax) {
    skip(std::to_string(size) + " bytes, more than the " + MiB(kArchiveEntryBytesMax) + " a picture or document can be");
  } else {
    item.node.kind = ArchiveNode::Kind::kFile;
    item.node.size = size;
    if (La().archive_entry_is_encrypted(entry)) item.unreadable = "password-protected";
    Add(clean.path, std::move(item));
  }
  if (PassOver(reader, entry, index)) return true;
  report("'" + host_path::Printable(shown_) + "' is read up to " + Quoted(shown_, clean.path) + ": more than " +
         MiB(kArchiveUnpackBytesMax) + " to unpack to reach the entries after it");
  return false;
}

// An entry a pass goes by without being asked for it. In a solid archive its bytes are unpacked
// all the same: they are kept for its own read while the bound allows, or else count against
// the pass's bound. False when the pass must stop.
bool Archive::PassOver(Reader& reader, archive_entry* entry, std::size_t index) {
  if (!solid_ || La().archive_entry_filetype(entry) != AE_IFREG) return true;
  const std::uint64_t size = DeclaredSize(entry);
  const bool readable = !La().archive_entry_is_encrypted(entry) && !La().archive_entry_hardlink(entry);
  if (readable && !kept_.contains(index) && kept_bytes_ + size <= kArchiveKeptBytesMax) {
    std::string problem;  // the entry's own read will say it
    if (std::optional<std::string> bytes = reader.Data(problem)) Keep(index, std::move(*bytes));
    return true;
  }
  reader.unpacked += size;
  return reader.unpacked <= kArchiveUnpackBytesMax;
}

void Archive::Keep(std::size_t index, std::string bytes) {
  if (kept_.contains(index) || kept_bytes_ + bytes.size() > kArchiveKeptBytesMax) return;
  kept_bytes_ += bytes.size();
  kept_.emplace(index, std::move(bytes));
}

// The pass goes on from where the last read left it when the entry lies ahead; otherwise it
// starts again from the top.
std::optional<std::string> Archive::Bytes(const Item& item, std::string& problem) {
  if (const auto kept = kept_.find(item.index); kept != kept_.end()) return kept->second;
  if (!reader_ || reader_->position > item.index) {
    reader_ = Reader::Start(host_path_, utf8_);
    if (!reader_) {
      problem = "the archive cannot be opened again";
      return std::nullopt;
    }
  }
  const LocaleScope scope(reader_->utf8);
  for (;;) {
    archive_entry* entry = nullptr;
    if (reader_->Next(entry) != ARCHIVE_OK) {
      problem = reader_->Error();
      reader_.reset();
      return std::nullopt;
    }
    const std::size_t index = reader_->position - 1;
    if (index == item.index) {
      std::optional<std::string> bytes = reader_->Data(problem);
      if (!bytes) reader_.reset();
      return bytes;
    }
    if (!PassOver(*reader_, entry, index)) {
      problem = "more than " + MiB(kArchiveUnpackBytesMax) + " to unpack before it";
      reader_.reset();
      return std::nullopt;
    }
  }
}

void Archive::DropKept() {
  kept_.clear();
  kept_bytes_ = 0;
}

std::optional<ArchiveNode> Archive::Node(std::string_view inner_path) const {
  const auto found = items_.find(inner_path);
  if (found == items_.end()) return std::nullopt;
  return found->second.node;
}

std::vector<std::string> Archive::Names(std::string_view inner_folder) const {
  const auto found = children_.find(inner_folder);
  return found == children_.end() ? std::vector<std::string>() : found->second;
}

ArchiveOpen Archive::OpenFile(std::string_view inner_path) {
  const auto found = items_.find(inner_path);
  if (found == items_.end()) {
    const std::optional<ArchiveNode> parent = Node(ParentOf(inner_path));
    const bool folder_there = parent && parent->kind == ArchiveNode::Kind::kFolder;
    return {-1, folder_there ? dos_error::kFileNotFound : dos_error::kPathNotFound, ""};
  }
  const Item& item = found->second;
  if (item.node.kind == ArchiveNode::Kind::kFolder) return {-1, dos_error::kAccessDenied, ""};
  if (!item.unreadable.empty()) return {-1, dos_error::kAccessDenied, item.unreadable};
  std::string problem;
  const std::optional<std::string> bytes = Bytes(item, problem);
  if (!bytes) return {-1, dos_error::kReadFault, problem};
  const int fd = DescriptorOf(*bytes, item.node);
  if (fd < 0) return {-1, dos_error::FromErrno(errno), std::strerror(errno)};
  return {fd, dos_error::kNone, ""};
}

}  // namespace orv::platform
