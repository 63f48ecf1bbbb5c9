#include "pi2png/batch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "pi2png/convert.h"
#include "platform/host_path.h"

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

// The entries of a folder sorted bytewise, without the hidden ones (and so without "." and
// ".."): the same order for every run.
std::vector<Entry> Entries(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') entries.push_back({entry->d_name, entry->d_type});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  return entries;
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

struct Walk {
  const BatchRequest& request;
  std::vector<BatchItem>& items;
};

// The pictures of a folder: its .pi files, and with -r those of its folders (not through links,
// which could lead round in a circle). `relative` is the folder's place under the INPUT.
void WalkFolder(Walk& walk, const std::string& folder, const std::string& relative) {
  for (const Entry& entry : Entries(folder)) {
    const std::string& name = entry.name;
    const std::string path = Join(folder, name);
    const unsigned char type = TypeOf(entry, path);
    if (type == DT_DIR) {
      if (walk.request.recursive) WalkFolder(walk, path, Join(relative, name));
      continue;
    }
    if (!HasPiExtension(name)) continue;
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

// Every folder on the way to `folder`, made when missing. 0 or the errno.
int MakeFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (const int error = MakeFolders(FolderOf(folder))) return error;
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

// The temporary file of each thread, for the signal handler.
std::array<std::atomic<const char*>, kMaxThreads> temporary_files{};

class ThreadSlot final : public TempSlot {
 public:
  explicit ThreadSlot(std::size_t index) : index_(index) {}
  void Set(const std::string* path) override { temporary_files[index_].store(path ? path->c_str() : nullptr); }

 private:
  std::size_t index_;
};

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
    std::string name = Printable(current);
    constexpr std::size_t kNameBytes = 48;
    if (name.size() > kNameBytes) name = "..." + name.substr(name.size() - kNameBytes);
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

}  // namespace

std::vector<BatchItem> PlanBatch(const BatchRequest& request) {
  std::vector<BatchItem> items;
  Walk walk{request, items};
  for (const std::string& input : request.inputs) {
    struct stat st;
    if (stat(input.c_str(), &st) != 0) {
      items.push_back({input, "", std::string("cannot open: ") + std::strerror(errno)});
      continue;
    }
    if (S_ISDIR(st.st_mode) && !request.output) {
      WalkFolder(walk, input, "");
      continue;
    }
    // A file given by name is a picture whatever it is called: the decoder decides.
    std::string output;
    if (request.output) output = *request.output;
    else if (request.folder) output = Join(*request.folder, PngName(NameOf(input)));
    else output = Join(FolderOf(input), PngName(NameOf(input)));
    items.push_back({input, output, ""});
  }
  MarkCollisions(items);
  return items;
}

int RunBatch(const BatchRequest& request, std::FILE* errors) {
  std::vector<BatchItem> items = PlanBatch(request);
  Report report(errors, items.size(), request.progress && !request.quiet && items.size() > 1);
  bool failed = false;
  if (request.folder) {
    std::map<std::string, int> made;  // each folder once: its errno, 0 when it is there
    for (BatchItem& item : items) {
      if (!item.problem.empty()) continue;
      const std::string folder = FolderOf(item.output);
      const auto known = made.find(folder);
      const int error = known != made.end() ? known->second : made[folder] = MakeFolders(folder);
      if (error) item.problem = "cannot write " + item.output + ": " + std::strerror(error);
    }
  }

  const mode_t mask = umask(0);
  umask(mask);
  const unsigned file_mode = 0666 & ~mask;

  std::vector<Outcome> outcomes(items.size());
  std::vector<char> finished(items.size(), 0);
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::size_t reported = 0;
  const auto work = [&](std::size_t slot_index) {
    Decoder decoder;
    ThreadSlot slot(slot_index);
    for (std::size_t i = next++; i < items.size(); i = next++) {
      const BatchItem& item = items[i];
      Outcome outcome = item.problem.empty()
                            ? ConvertToPng(decoder, {item.input, item.output, request.force, request.png}, file_mode, &slot)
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
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& t : pool) t.join();
  report.ClearProgress();
  for (const Outcome& outcome : outcomes) failed = failed || outcome.status != Status::kConverted;
  return failed ? 1 : 0;
}

void RemoveTemporaryFiles() {
  for (const auto& slot : temporary_files) {
    if (const char* path = slot.load()) unlink(path);
  }
}

}  // namespace orv::pi2png
