// The file services' name look-ups in a folder of 10,000 pictures, as a shell-expanded list of
// names asks for them: an exact name (one open, no listing), a name in another case (the
// folder's names read once and kept), the whole folder searched, and the open of a load.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

constexpr int kFiles = 10'000;

// One folder for every benchmark of the run, removed at the end.
class Folder {
 public:
  Folder() : path_(fs::temp_directory_path() / ("orv-bench-names-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
    for (int i = 0; i < kFiles; ++i) {
      const int fd = open((path_ / Name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      close(fd);
    }
  }
  ~Folder() { fs::remove_all(path_); }
  static std::string Name(int i) { return "picture" + std::to_string(i) + ".pi"; }
  std::string Dos(const std::string& name) const { return path_.string() + "/" + name; }

 private:
  fs::path path_;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

void FindFirstOf(benchmark::State& state, bool other_case) {
  platform::Dos dos;
  platform::SearchRecord record;
  dos.SetTransferRecord(&record);
  int i = 0;
  for (auto _ : state) {
    std::string name = Folder::Name(i++ % kFiles);
    if (other_case) name[0] = 'P';
    benchmark::DoNotOptimize(dos.FindFirst(TheFolder().Dos(name), platform::attribute::kAll));
  }
}

void BM_FindAnExactName(benchmark::State& state) { FindFirstOf(state, false); }
void BM_FindANameInAnotherCase(benchmark::State& state) { FindFirstOf(state, true); }

void BM_SearchTheWholeFolder(benchmark::State& state) {
  platform::Dos dos;
  platform::SearchRecord record;
  dos.SetTransferRecord(&record);
  for (auto _ : state) {
    int found = 0;
    for (u16 e = dos.FindFirst(TheFolder().Dos("*.pi"), platform::attribute::kAll); e == 0; e = dos.FindNext()) ++found;
    benchmark::DoNotOptimize(found);
  }
}

void BM_OpenAnExactName(benchmark::State& state) {
  platform::Dos dos;
  const std::string name = TheFolder().Dos(Folder::Name(1234));
  for (auto _ : state) {
    const platform::DosResult<u16> opened = dos.Open(name, platform::access::kReadOnly);
    dos.Close(opened.value);
  }
}

BENCHMARK(BM_FindAnExactName);
BENCHMARK(BM_FindANameInAnotherCase);
BENCHMARK(BM_SearchTheWholeFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAnExactName);

}  // namespace

BENCHMARK_MAIN();
