#include "pi2png/batch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "pi2png/convert.h"
#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/host_path.h"
#include "safe_output/aside_file.h"
#include "safe_output/output_target.h"
#include "safe_output/stale_files.h"

namespace orv::pi2png {
namespace {

using platform::host_path::Join;
using platform::host_path::Printable;

constexpr std::string_view kPiExtension = ".pi";
constexpr std::string_view kPngExtension = ".png";
constexpr std::size_t kMaxThreads = 256;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

bool HasPiExtension(std::string_view name) {
  if (name.size() <= kPiExtension.size()) return false;
  return Lowered(std::string(name.substr(name.size() - kPiExtension.size()))) == kPiExtension;
}

// b.pi (any case) gives b.png; a picture found by content under another name keeps all of it.
std::string PngName(std::string_view name) {
  if (HasPiExtension(name)) name.remove_suffix(kPiExtension.size());
  return std::string(name) + std::string(kPngExtension);
}

std::string NameOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct Entry {
  std::string name;
  unsigned char type;  // DT_REG, DT_DIR, ...; DT_UNKNOWN when the file system does not say
  bool operator<(const Entry& other) const { return name < other.name; }
};

struct Listing {
  std::vector<Entry> entries;
  std::string problem;  // why the folder could not be read whole; empty when it was
};

// The entries of a folder sorted bytewise, without the hidden ones (and so without "." and
// ".."): the same order for every run.
Listing Entries(const std::string& folder) {
  Listing listing;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    listing.problem = std::string("cannot open the folder: ") + std::strerror(errno);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    if (entry->d_name[0] != '.') listing.entries.push_back({entry->d_name, entry->d_type});
  }
  if (errno != 0) listing.problem = std::string("cannot read the folder: ") + std::strerror(errno);
  closedir(dir);
  std::sort(listing.entries.begin(), listing.entries.end());
  return listing;
}

// What an entry is, from the folder's listing when it says (no call per file), else from lstat.
unsigned char TypeOf(const Entry& entry, const std::string& path) {
  if (entry.type != DT_UNKNOWN) return entry.type;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_UNKNOWN;
}

// The name of the folder an archive's pictures go to: the archive's without its extension
// (cg.lzh, cg.tar.gz: cg), or with ".d" after it when it has none to lose.
std::string ArchiveFolderName(const std::string& archive_name) {
  static constexpr std::string_view kTar = ".tar";
  static constexpr std::string_view kNoExtension = ".d";
  std::string stem = archive_name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  if (Lowered(stem).ends_with(kTar) && stem.size() > kTar.size()) stem.erase(stem.size() - kTar.size());
  return stem == archive_name ? stem + std::string(kNoExtension) : stem;
}

// An entry's name as the host writes it: UTF-8 as it is, the Shift-JIS bytes of an old archive
// converted; nothing for bytes that are neither.
std::optional<std::string> HostName(std::string_view entry_name) {
  if (platform::IsValidUtf8(entry_name)) return std::string(entry_name);
  return platform::host_path::ToHostEncoding(entry_name);
}

struct Walk {
  const BatchRequest& request;
  std::vector<BatchItem>& items;
  platform::HostFiles& files;
};

// The pictures of a folder of an archive, and those of its folders, into `out_folder`.
void WalkArchiveFolder(Walk& walk, const std::string& folder, const std::string& out_folder) {
  const platform::FolderNames names = walk.files.ArchiveFolderNames(folder);
  for (const platform::FolderEntry& entry : names.Entries()) {
    if (entry.host.starts_with('.')) continue;
    const std::string path = Join(folder, entry.host);
    struct stat st;
    if (!walk.files.Stat(path, st)) continue;
    const bool is_folder = S_ISDIR(st.st_mode);
    if (!is_folder && !HasPiExtension(entry.host)) continue;
    const std::optional<std::string> name = HostName(entry.host);
    if (!name) {
      walk.items.push_back({path, "", "no UTF-8 name for it"});
      continue;
    }
    if (is_folder) WalkArchiveFolder(walk, path, Join(out_folder, *name));
    else walk.items.push_back({path, Join(out_folder, PngName(*name)), ""});
  }
}

// The host folder that stands for a path into an archive when no -d is given: the archive's
// own folder beside it, and the archive's folders below that (dir/cg.lzh/sub: dir/cg/sub).
std::string ArchivePlace(const std::string& path) {
  std::size_t from = path.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string prefix = path.substr(0, slash);
    struct stat st;
    if (slash == std::string::npos || (stat(prefix.c_str(), &st) == 0 && S_ISREG(st.st_mode))) {
      std::string place = Join(FolderOf(prefix), ArchiveFolderName(NameOf(prefix)));
      std::string_view rest = slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
      while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!part.empty() && part != ".") place = Join(place, HostName(part).value_or(std::string(part)));
      }
      return place;
    }
    from = slash + 1;
  }
}

// Where an archive's pictures go: under -d DIR in a folder named after it, at `relative` below
// DIR; else beside it, in that folder.
std::string ArchiveOutput(const Walk& walk, const std::string& archive, const std::string& relative) {
  const std::string base = walk.request.folder ? Join(*walk.request.folder, relative) : FolderOf(archive);
  return Join(base, ArchiveFolderName(NameOf(archive)));
}

// The pictures of a folder: its .pi files, and with -r those of its folders (not through links,
// which could lead round in a circle). `relative` is the folder's place under the INPUT.
void WalkFolder(Walk& walk, const std::string& folder, const std::string& relative) {
  const Listing listing = Entries(folder);
  if (!listing.problem.empty()) walk.items.push_back({folder, "", listing.problem});
  for (const Entry& entry : listing.entries) {
    const std::string& name = entry.name;
    const std::string path = Join(folder, name);
    const unsigned char type = TypeOf(entry, path);
    if (type == DT_DIR) {
      if (walk.request.recursive) WalkFolder(walk, path, Join(relative, name));
      continue;
    }
    if (!HasPiExtension(name)) {
      if (walk.request.recursive && type == DT_REG && walk.files.IsFolder(path))
        WalkArchiveFolder(walk, path, ArchiveOutput(walk, path, relative));
      continue;
    }
    struct stat st;
    if (type == DT_LNK && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    if (type != DT_LNK && type != DT_REG) continue;
    const std::string out_folder = walk.request.folder ? Join(*walk.request.folder, relative) : folder;
    walk.items.push_back({path, Join(out_folder, PngName(name)), ""});
  }
}

// Outputs that would be one file, on this file system or on one that ignores case, fail each
// with the names of the others.
void MarkCollisions(std::vector<BatchItem>& items) {
  std::map<std::string, std::vector<std::size_t>> by_output;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].problem.empty()) by_output[Lowered(items[i].output)].push_back(i);
  }
  for (const auto& [output, group] : by_output) {
    if (group.size() < 2) continue;
    for (const std::size_t i : group) {
      std::string others;
      for (const std::size_t j : group) {
        if (j == i) continue;
        others += (others.empty() ? "" : ", ") + items[j].input;
      }
      items[i].problem = items[i].output + " would also be written for " + others;
    }
  }
}

// An output that is an input of the run (the same file, by device and inode, whatever its name)
// would be written before that input is read: both fail, each naming the other.
void MarkOutputsThatAreInputs(std::vector<BatchItem>& items) {
  std::map<std::pair<dev_t, ino_t>, std::vector<std::size_t>> outputs;  // the items writing each existing file
  // A name in a folder that is not there (-d's, before the run makes it) is not there either:
  // one look per folder instead of one per picture.
  std::map<std::string, bool> folder_missing;
  const auto in_missing_folder = [&](const std::string& output) {
    const std::string folder = safe_output::FolderOf(output);
    const auto known = folder_missing.find(folder);
    if (known != folder_missing.end()) return known->second;
    struct stat st;
    return folder_missing[folder] = stat(folder.c_str(), &st) != 0;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].problem.empty() || items[i].output.empty()) continue;
    const safe_output::Target target = items[i].output == kStandardOutput ? safe_output::InspectDescriptor(STDOUT_FILENO)
                                       : in_missing_folder(items[i].output) ? safe_output::Target{}
                                                                            : safe_output::Inspect(items[i].output);
    if (items[i].output != kStandardOutput) items[i].output_target = target;
    if (target.kind == safe_output::Kind::kRegular) outputs[{target.id.device, target.id.inode}].push_back(i);
  }
  if (outputs.empty()) return;  // the common case: no output there yet, no input to look at
  std::vector<std::string> problems(items.size());
  for (std::size_t j = 0; j < items.size(); ++j) {
    const safe_output::Target input = safe_output::Inspect(items[j].input);
    const auto writers = outputs.find({input.id.device, input.id.inode});
    if (input.kind != safe_output::Kind::kRegular || writers == outputs.end()) continue;
    for (const std::size_t i : writers->second) {
      const std::string output = items[i].output == kStandardOutput ? "standard output" : items[i].output;
      if (i == j) {
        problems[i] = "its PNG " + output + " is the picture itself";
        continue;
      }
      problems[i] = "its PNG " + output + " is the picture " + items[j].input + " of this run";
      if (problems[j].empty()) problems[j] = "the PNG of " + items[i].input + " would replace it";
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!problems[i].empty() && items[i].problem.empty()) items[i].problem = problems[i];
}

// Every folder on the way to `folder`, made when missing. 0 or the errno.
int MakeFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (const int error = MakeFolders(FolderOf(folder))) return error;
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

// The last `bytes` of a printable name at most, from a character's start, after "...".
std::string Shortened(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t start = name.size() - bytes;
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
  return "..." + name.substr(start);
}

// The lines of standard error: failures in the order of the inputs, whichever thread finished
// first, and the progress line, redrawn in place.
class Report {
 public:
  Report(std::FILE* errors, std::size_t total, bool progress) : errors_(errors), total_(total), progress_(progress) {
    start_ = std::chrono::steady_clock::now();
  }

  void Line(const std::string& input, const std::string& message) {
    ClearProgress();
    std::fprintf(errors_, "pi2png: %s: %s\n", Printable(input).c_str(), Printable(message).c_str());
  }

  void Progress(std::size_t done, const std::string& current) {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < kProgressInterval) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    constexpr std::size_t kNameBytes = 48;
    const std::string name = Shortened(Printable(current), kNameBytes);
    std::fprintf(errors_, "\r\033[K%zu/%zu files, %.0f/s  %s", done, total_, rate, name.c_str());
    std::fflush(errors_);
    shown_ = true;
  }

  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\033[K", errors_);
    shown_ = false;
  }

 private:
  std::FILE* errors_;
  std::size_t total_;
  bool progress_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_{};
};

// The PNG of a picture given by name: -o's, under -d, beside it, or in the folder that stands
// for the archive it is in.
std::string NamedOutput(Walk& walk, const std::string& input) {
  const BatchRequest& request = walk.request;
  if (request.output) return *request.output;
  const std::string png = PngName(HostName(NameOf(input)).value_or(NameOf(input)));
  if (request.folder) return Join(*request.folder, png);
  if (walk.files.InArchive(input)) return Join(ArchivePlace(FolderOf(input)), png);
  return Join(FolderOf(input), PngName(NameOf(input)));
}

void PlanInput(Walk& walk, const std::string& input) {
  const BatchRequest& request = walk.request;
  struct stat st;
  if (request.output && *request.output == kStandardOutput && isatty(STDOUT_FILENO) == 1) {
    walk.items.push_back({input, "", "standard output is a terminal: give -o FILE or redirect it"});
  } else if (!walk.files.Stat(input, st)) {
    walk.items.push_back({input, "", std::string("cannot open: ") + std::strerror(errno)});
  } else if (S_ISDIR(st.st_mode) && !request.output && walk.files.InArchive(input)) {
    WalkArchiveFolder(walk, input, request.folder ? *request.folder : ArchivePlace(input));
  } else if (S_ISDIR(st.st_mode) && !request.output) {
    WalkFolder(walk, input, "");
  } else if (S_ISREG(st.st_mode) && !request.output && !walk.files.InArchive(input) && walk.files.IsFolder(input)) {
    WalkArchiveFolder(walk, input, ArchiveOutput(walk, input, ""));
  } else {
    // A file given by name is a picture whatever it is called: the decoder decides.
    walk.items.push_back({input, NamedOutput(walk, input), ""});
  }
}

// What an earlier run left in the output folders, removed once per folder before any picture is
// written there, and counted.
void RemoveStaleFiles(const std::vector<BatchItem>& items, Report& report) {
  std::set<std::string> swept;
  for (const BatchItem& item : items) {
    if (!item.problem.empty() || item.output.empty() || item.output == kStandardOutput) continue;
    const std::string folder = safe_output::FolderOf(item.output);
    if (!swept.insert(folder).second) continue;
    if (const int removed = safe_output::RemoveStaleFiles(folder, kTemporaryPrefix))
      report.Line(folder, safe_output::StaleFilesRemoved(removed));
  }
}

}  // namespace

std::vector<BatchItem> PlanBatch(const BatchRequest& request) {
  std::vector<BatchItem> items;
  // What an archive passes over, and where a damaged one broke, fails as a picture does.
  platform::HostReport archive_lines;
  std::string current_input;
  archive_lines.SetSink([&](std::string_view line) { items.push_back({current_input, "", std::string(line)}); });
  platform::HostFiles files;
  files.SetReport(&archive_lines);
  Walk walk{request, items, files};
  for (const std::string& input : request.inputs) {
    current_input = input;
    PlanInput(walk, input);
  }
  MarkCollisions(items);
  MarkOutputsThatAreInputs(items);
  return items;
}

int RunBatch(const BatchRequest& request, std::FILE* errors) {
  std::vector<BatchItem> items = PlanBatch(request);
  Report report(errors, items.size(), request.progress && !request.quiet && items.size() > 1);
  bool failed = false;
  // The folders of -d, and those that stand for archives beside them.
  platform::HostFiles files;
  {
    std::map<std::string, int> made;  // each folder once: its errno, 0 when it is there
    for (BatchItem& item : items) {
      if (!item.problem.empty() || (!request.folder && !files.InArchive(item.input))) continue;
      const std::string folder = FolderOf(item.output);
      const auto known = made.find(folder);
      const int error = known != made.end() ? known->second : made[folder] = MakeFolders(folder);
      if (error) item.problem = "cannot write " + item.output + ": " + std::strerror(error);
    }
  }

  RemoveStaleFiles(items, report);

  const unsigned file_mode = safe_output::NewFileMode();

  std::vector<Outcome> outcomes(items.size());
  std::vector<char> finished(items.size(), 0);
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::size_t reported = 0;
  const auto work = [&] {
    Decoder decoder;
    for (std::size_t i = next++; i < items.size(); i = next++) {
      const BatchItem& item = items[i];
      Outcome outcome = item.problem.empty()
                            ? ConvertToPng(decoder, {item.input, item.output, request.force, request.png, item.output_target}, file_mode)
                            : Outcome{Status::kFailed, item.problem};
      const std::lock_guard<std::mutex> guard(lock);
      outcomes[i] = std::move(outcome);
      finished[i] = 1;
      for (; reported < items.size() && finished[reported]; ++reported) {
        if (outcomes[reported].status != Status::kConverted) report.Line(items[reported].input, outcomes[reported].message);
      }
      report.Progress(reported, item.input);
    }
  };
  const std::size_t threads = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(request.jobs, 1)), 1,
                                                      std::min(kMaxThreads, std::max<std::size_t>(items.size(), 1)));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  report.ClearProgress();
  for (const Outcome& outcome : outcomes) failed = failed || outcome.status != Status::kConverted;
  return failed ? 1 : 0;
}

void RemoveTemporaryFiles() { safe_output::RemoveAsideFiles(); }

}  // namespace orv::pi2png
