#pragma once
// An archive file (LZH, ZIP, tar plain or compressed, 7z, CAB) read as a read-only tree of
// folders and files, through libarchive. Its entries are listed once, when it is opened; an
// entry's bytes are read when a file of it is opened, never the whole archive at once.
//
// libarchive reads forward only. ZIP and LZH entries are reached by seeking past the ones
// before them; in a stream-compressed or solid archive (tar.gz, tar.xz, 7z, CAB) everything
// before an entry must be unpacked to reach it, so the entries unpacked on the way are kept
// (within a bound) and a read goes on from where the last one stopped.
//
// Names are the archive's bytes as libarchive gives them under a UTF-8 locale: UTF-8 for tar,
// 7z, CAB and flagged ZIP names, the raw bytes for unflagged ZIP names (Shift-JIS bytes stay
// bytes), and LZH names converted from CP932 (libarchive stops on their bytes otherwise). A name
// that is absolute or has a ".." part, a link, a device and an entry larger than a picture or
// document can be is passed over with a line; nothing read from an archive leads outside it.
#include <locale.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

struct archive_entry;

namespace orv::platform {

// The largest picture or document the program takes from an archive: well above the largest
// Pi picture (1280 x 65,535 at four bits a pixel is 40 MiB unpacked) and any document.
inline constexpr std::uint64_t kArchiveEntryBytesMax = 64ull << 20;
// Bytes a stream-compressed or solid archive may make one walk unpack without being asked for
// them (the entries before the one wanted): an archive bomb costs no more than this.
inline constexpr std::uint64_t kArchiveUnpackBytesMax = 512ull << 20;
// Bytes of entries unpacked on the way that the archives of a run keep for their own reads later.
inline constexpr std::uint64_t kArchiveKeptBytesMax = 64ull << 20;

struct ArchiveNode {
  enum class Kind { kFile, kFolder } kind = Kind::kFolder;
  std::uint64_t size = 0;
  std::int64_t seconds = 0;  // modification time, as the archive has it
  long nanoseconds = 0;
};

// An open archive entry: a read-only descriptor on its bytes (the caller closes it), or the
// DOS error and, for the host's line, why.
struct ArchiveOpen {
  int fd = -1;
  u16 error = 0;
  std::string problem;
};

// A UTF-8 locale for libarchive's calls, made when it is first needed (making one costs more
// than a look at a file's first bytes) and freed with its owner.
class Utf8Locale {
 public:
  Utf8Locale() = default;
  ~Utf8Locale();
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  locale_t Get();

 private:
  locale_t locale_ = static_cast<locale_t>(0);
};

class Archive {
 public:
  using Report = std::function<void(const std::string& line)>;

  // Nothing when the file is not an archive of a kind read, as libarchive tells by its content
  // (an empty file and a text file are none). `report` gets the lines about entries passed over
  // and about where a damaged archive broke; `shown` is the archive's path in them.
  // `utf8` outlives the archive.
  static std::unique_ptr<Archive> Open(const std::string& host_path, const std::string& shown, const Report& report,
                                       Utf8Locale& utf8);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Paths inside the archive: parts separated by '/', none empty, "" for its top folder.
  std::optional<ArchiveNode> Node(std::string_view inner_path) const;
  // The names in a folder of the archive, as its entries spell them.
  std::vector<std::string> Names(std::string_view inner_folder) const;
  ArchiveOpen OpenFile(std::string_view inner_path);
  // The bytes of entries kept from earlier passes, and letting them go.
  std::uint64_t KeptBytes() const { return kept_bytes_; }
  void DropKept();

 private:
  struct Reader;
  struct Item {
    ArchiveNode node;
    std::size_t index = kNoIndex;  // its place in the archive's stream; none for a folder only implied
    std::string unreadable;        // why its bytes cannot be read (password-protected)
  };
  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

  Archive(std::string host_path, std::string shown, Utf8Locale& utf8);
  bool List(const Report& report);
  bool ListEntry(Reader& reader, archive_entry* entry, const Report& report, std::string& last_name);
  bool PassOver(Reader& reader, archive_entry* entry, std::size_t index);
  void Add(std::string inner_path, Item item);
  std::optional<std::string> Bytes(const Item& item, std::string& problem);
  void Keep(std::size_t index, std::string bytes);

  std::string host_path_;
  std::string shown_;
  std::map<std::string, Item, std::less<>> items_;
  std::map<std::string, std::vector<std::string>, std::less<>> children_;
  std::map<std::size_t, std::string> kept_;  // by stream index
  std::uint64_t kept_bytes_ = 0;
  bool solid_ = false;
  Utf8Locale& utf8_;
  std::unique_ptr<Reader> reader_;
};

}  // namespace orv::platform
