/*
 * Answers questions about host paths, from the host itself or, where a path runs through a regular
 * file, from the archive that file holds. Locate walks the path to that file, ArchiveAt opens it
 * or finds it among the files already known, and the parts left over become the name inside the
 * archive. The archive pointers handed around are borrowed from known_, so each holds only until a
 * later ArchiveAt drops its entry.
 */
#include "platform/host_files.h"

#include <cerrno>
#include <cstring>

#include "platform/dos_errors.h"
#include "platform/host_path.h"

namespace orv::platform {
namespace {

constexpr mode_t kArchiveFileMode = S_IFREG | 0444;
constexpr mode_t kArchiveFolderMode = S_IFDIR | 0555;

// The change time is compared as well, because a program can set the modification time back after
// rewriting a file but not the change time.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The path's parts below the archive, as the archive names them: "." and empty parts go, ".."
// goes back one. Nothing when it would leave the archive.
std::optional<std::string> InnerPath(std::string_view rest) {
  // "a/b/../c" becomes "a/c": the erase takes the slash along with "b". "../a" has nothing to go
  // back to and gives nothing.
  std::string inner;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (inner.empty()) return std::nullopt;
      const std::size_t last = inner.rfind('/');
      inner.erase(last == std::string::npos ? 0 : last);
      continue;
    }
    if (!inner.empty()) inner += '/';
    inner += part;
  }
  return inner;
}

}  // namespace

// Null means the file is no archive. That answer is kept too, so such a file is not opened again
// while its entry stays and its status matches.
Archive* HostFiles::ArchiveAt(const std::string& path, const struct stat& st) {
  for (auto known = known_.begin(); known != known_.end(); ++known) {
    if (known->path != path) continue;
    if (SameFile(known->st, st)) {
      // Splicing relinks the node without moving the entry, so the order changes while pointers to
      // the archive stay good.
      known_.splice(known_.begin(), known_, known);
      return known_.front().archive.get();
    }
    known_.erase(known);
    listed_.erase(path);  // another file now: its lines are news
    break;
  }
  // Makes room before the push below, so the list never exceeds kKnownFiles. The entry looked at
  // longest ago goes, and its archive with it.
  if (known_.size() >= kKnownFiles) known_.pop_back();
  // An archive that was dropped from known_ and is opened again stays silent, unless its file has
  // changed.
  const bool quiet = listed_.contains(path);
  const Archive::Report report = [this, quiet](const std::string& line) {
    if (!quiet && report_) report_->Add(line);
  };
  std::unique_ptr<Archive> archive = Archive::Open(path, path, report, utf8_);
  if (archive) listed_.insert(path);
  known_.push_front({path, st, std::move(archive)});
  BoundKept(known_.front().archive.get());
  return known_.front().archive.get();
}

// For "/d/cg.lzh/sub/a.pi" the prefixes tried are "/d", a folder, then "/d/cg.lzh", a regular
// file, which leaves "sub/a.pi" as the inner path.
std::optional<HostFiles::Place> HostFiles::Locate(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Skips the leading slash, since an empty first prefix would make stat fail.
  std::size_t from = trimmed.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = trimmed.find('/', from);
    const std::string prefix = trimmed.substr(0, slash);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) {
      Archive* archive = ArchiveAt(prefix, st);
      if (!archive) return std::nullopt;
      const std::optional<std::string> inner =
          InnerPath(slash == std::string::npos ? std::string_view() : std::string_view(trimmed).substr(slash + 1));
      if (!inner) return std::nullopt;
      return Place{archive, prefix, *inner};
    }
    // A path that ends at a folder of the host lies in no archive.
    if (!S_ISDIR(st.st_mode) || slash == std::string::npos) return std::nullopt;
    from = slash + 1;
  }
}

bool HostFiles::Stat(const std::string& path, struct stat& st) {
  if (stat(path.c_str(), &st) == 0) return true;
  if (errno != ENOTDIR) return false;
  const std::optional<Place> place = Locate(path);
  const std::optional<ArchiveNode> node = place ? place->archive->Node(place->inner) : std::nullopt;
  if (!node) {
    // The lookups in between may have left another errno, and callers of a stat expect one that
    // fits.
    errno = ENOENT;
    return false;
  }
  // Fields with no counterpart in an archive, such as the owner and inode, read as zero.
  std::memset(&st, 0, sizeof st);
  st.st_mode = node->kind == ArchiveNode::Kind::kFile ? kArchiveFileMode : kArchiveFolderMode;
  st.st_nlink = 1;
  st.st_size = static_cast<off_t>(node->size);
  st.st_mtim = {static_cast<time_t>(node->seconds), node->nanoseconds};
  return true;
}

bool HostFiles::Exists(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOTDIR) return false;
  const std::optional<Place> place = Locate(path);
  return place && place->archive->Node(place->inner).has_value();
}

// Unlike Stat, which reports an archive named by its own path as the regular file it is, this
// counts it as a folder.
bool HostFiles::IsFolder(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    // The archive itself: its top folder, without another look on the way to it.
    return S_ISREG(st.st_mode) && ArchiveAt(path, st) != nullptr;
  } else if (errno != ENOTDIR) {
    return false;
  }
  const std::optional<Place> place = Locate(path);
  const std::optional<ArchiveNode> node = place ? place->archive->Node(place->inner) : std::nullopt;
  return node && node->kind == ArchiveNode::Kind::kFolder;
}

bool HostFiles::InArchive(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 || errno != ENOTDIR) return false;
  const std::optional<Place> place = Locate(path);
  // An empty inner path is the archive itself, as in "cg.lzh/". The entry need not exist: a name
  // not found in the archive still lies below it.
  return place && !place->inner.empty();
}

bool HostFiles::ArchiveFolderStatus(const std::string& path, struct stat& archive_st) {
  struct stat st;
  // A regular file may be an archive, and a failed stat may mean a path inside one, so both go on
  // to Locate.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::optional<Place> place = Locate(path);
  const std::optional<ArchiveNode> node = place ? place->archive->Node(place->inner) : std::nullopt;
  if (!node || node->kind != ArchiveNode::Kind::kFolder) return false;
  return stat(place->archive_path.c_str(), &archive_st) == 0;
}

FolderNames HostFiles::ArchiveFolderNames(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return FolderNames();
  return FolderNames(place->archive->Names(place->inner));
}

// What the archives of a run keep stays within one archive's bound: the ones looked at longest
// ago let theirs go first.
void HostFiles::BoundKept(const Archive* in_use) {
  std::uint64_t total = 0;
  for (const Known& known : known_) total += known.archive ? known.archive->KeptBytes() : 0;
  // Goes from the entry looked at longest ago towards the latest. The archive in use is passed
  // over, so the total can stay above the bound when that one alone exceeds it. Entries remain
  // listed; just their kept bytes go.
  for (auto known = known_.rbegin(); known != known_.rend() && total > kArchiveKeptBytesMax; ++known) {
    if (!known->archive || known->archive.get() == in_use) continue;
    total -= known->archive->KeptBytes();
    known->archive->DropKept();
  }
}

ArchiveOpen HostFiles::OpenInArchive(const std::string& path) {
  const std::optional<Place> place = Locate(path);
  if (!place) return {-1, dos_error::kPathNotFound, ""};
  ArchiveOpen opened = place->archive->OpenFile(place->inner);
  // Counted again after the read, which can change what the archive keeps.
  BoundKept(place->archive);
  if (!opened.problem.empty() && report_) {
    report_->Add("cannot read '" + host_path::Printable(path) + "': " + opened.problem);
  }
  return opened;
}

}  // namespace orv::platform
