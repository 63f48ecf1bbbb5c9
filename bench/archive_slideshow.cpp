// A slideshow of 100 pictures as a user runs it (orv --headless /k, a key at each picture),
// whole process, from the unpacked folder and from archives of it made by Debian's archivers:
// what reading through libarchive costs, and that an archive stored in another order than the
// search's is not unpacked again for every picture (its time stays near the others').
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "whole_process.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::RunQuiet;

constexpr int kPictures = 100;
const char* const kSamples[] = {"aisatsu", "aurora", "deepsea", "sakura", "seigaiha", "valley"};

// The pictures in pics/ and the archives of them, made once for the run, removed at the end.
class Pictures {
 public:
  Pictures() : dir_(fs::temp_directory_path() / ("orv-bench-archives-" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "pics");
    std::vector<std::string> names;
    for (int i = 0; i < kPictures; ++i) {
      names.push_back("p" + std::to_string(1000 + i) + ".pi");
      fs::copy_file(std::string(ORV_SOURCE_DIR) + "/samples/" + kSamples[i % 6] + ".pi", dir_ / "pics" / names.back());
    }
    const auto with_names = [&](std::vector<std::string> args) {
      args.insert(args.end(), names.begin(), names.end());
      return RunQuiet(args, dir_ / "pics").status;
    };
    with_names({"/usr/bin/jlha", "ao5y2", (dir_ / "cg.lzh").string()});
    with_names({"/bin/tar", "-czf", (dir_ / "cg.tar.gz").string()});
    with_names({"/usr/bin/7z", "a", "-bd", (dir_ / "cg.7z").string()});
    // Stored last picture first: each picture lies behind the one read before it.
    std::reverse(names.begin(), names.end());
    with_names({"/bin/tar", "-czf", (dir_ / "reversed.tar.gz").string()});
    with_names({"/usr/bin/jlha", "ao5y2", (dir_ / "reversed.lzh").string()});
  }
  ~Pictures() { fs::remove_all(dir_); }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

const Pictures& ThePictures() {
  static const Pictures pictures;
  return pictures;
}

void Slideshow(benchmark::State& state, const std::string& what) {
  const std::string keys = "--keys=" + std::string(kPictures + 1, ' ');
  const fs::path& dir = ThePictures().Dir();  // made before the clock starts
  for (auto _ : state) {
    if (RunQuiet({ORV_BINARY, "--headless", "--console=off", keys, "/k", what}, dir).status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_SlideshowFromTheFolder(benchmark::State& state) { Slideshow(state, "pics"); }
void BM_SlideshowFromAnLzh(benchmark::State& state) { Slideshow(state, "cg.lzh"); }
void BM_SlideshowFromATarGz(benchmark::State& state) { Slideshow(state, "cg.tar.gz"); }
void BM_SlideshowFromA7z(benchmark::State& state) { Slideshow(state, "cg.7z"); }
void BM_SlideshowFromAReversedTarGz(benchmark::State& state) { Slideshow(state, "reversed.tar.gz"); }
void BM_SlideshowFromAReversedLzh(benchmark::State& state) { Slideshow(state, "reversed.lzh"); }

BENCHMARK(BM_SlideshowFromTheFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowFromAnLzh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowFromATarGz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowFromA7z)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowFromAReversedTarGz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlideshowFromAReversedLzh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
