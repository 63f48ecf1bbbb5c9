// pi2png as its users feel it, whole processes over folders of pictures: against the viewer's
// load of the same pictures, its speed-up with -j, its cost for a tiny picture, a picture of the
// largest size; and, in the process, the PNG compression levels.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "whole_process.h"
#include "pi2png/convert.h"
#include "pi_writer/pi_writer.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

using bench::Build;
using bench::Folder;
using bench::Ran;
using bench::Root;
using bench::RunQuiet;

tools::PiPicture DitheredPhoto(int) { return bench::Dithered(); }

// Sizes from 5x5 to 640x400 and content from flat to noise, the same set on every run.
tools::PiPicture Mixed(int i) {
  std::mt19937 random(static_cast<unsigned>(i));
  const int sizes[][2] = {{5, 5}, {64, 48}, {160, 100}, {320, 200}, {640, 400}, {333, 217}};
  const auto& size = sizes[i % 6];
  if (i % 6 == 4) return bench::Dithered();
  tools::PiPicture p = tools::FlatPicture(size[0], size[1]);
  const int kind = static_cast<int>(random() % 3);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.At(x, y) = static_cast<u8>(kind == 0 ? (y / 8) % 16 : kind == 1 ? random() % 16 : (x / 16 + (x + y) % 2) % 16);
  return p;
}

tools::PiPicture Tiny(int i) {
  tools::PiPicture p = tools::FlatPicture(5, 5);
  for (std::size_t k = 0; k < p.pixels.size(); ++k) p.pixels[k] = static_cast<u8>((k + static_cast<std::size_t>(i)) % 16);
  return p;
}

void PerPicture(benchmark::State& state, int pictures) {
  state.counters["per_picture_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * pictures * 1e-6,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr int kPhotos = 100;

// The viewer loads every picture of the folder in one run, headless, as fast as it can: /k and a
// key at each picture's wait, so that the run goes on to the next.
void ViewerLoadsDitheredPhotos(benchmark::State& state, const Build& build) {
  const fs::path folder = Folder("photos", kPhotos, DitheredPhoto);
  const std::string keys = "--keys=" + std::string(kPhotos, 'x');
  for (auto _ : state) {
    if (RunQuiet({build.orv, "--headless", "--console=off", keys, "/k", (folder / "*").string()}).status != 0)
      state.SkipWithError("orv failed");
  }
  PerPicture(state, kPhotos);
}

// pi2png on one core over the same folder, PNG writing included.
void Pi2pngConvertsDitheredPhotos(benchmark::State& state, const Build& build) {
  const fs::path folder = Folder("photos", kPhotos, DitheredPhoto);
  const std::string out = (Root() / ("photos_out" + build.name)).string();
  for (auto _ : state) {
    if (RunQuiet({build.pi2png, "-q", "-f", "-j1", "-d", out, folder.string()}).status != 0) state.SkipWithError("pi2png failed");
  }
  PerPicture(state, kPhotos);
}

// The same into a folder of its own each time, as a first conversion writes: every PNG a new
// file (made unnamed and linked in when whole), none replaced. Only the run is timed.
void Pi2pngConvertsDitheredPhotosIntoANewFolder(benchmark::State& state, const Build& build) {
  const fs::path folder = Folder("photos", kPhotos, DitheredPhoto);
  const fs::path out = Root() / ("photos_new" + build.name);
  for (auto _ : state) {
    fs::remove_all(out);
    const Ran ran = RunQuiet({build.pi2png, "-q", "-j1", "-d", out.string(), folder.string()});
    if (ran.status != 0) state.SkipWithError("pi2png failed");
    state.SetIterationTime(ran.seconds);
  }
  fs::remove_all(out);
  PerPicture(state, kPhotos);
}

constexpr int kMixed = 2000;

// 2,000 mixed pictures with -j N: compare the wall times across N (on this machine's cores).
void BM_Pi2pngJobs(benchmark::State& state) {
  const fs::path folder = Folder("mixed", kMixed, Mixed);
  const std::string out = (Root() / "mixed_out").string();
  const std::string jobs = std::to_string(state.range(0));
  for (auto _ : state) {
    if (RunQuiet({ORV_PI2PNG, "-q", "-f", "-j", jobs, "-d", out, folder.string()}).status != 0) state.SkipWithError("pi2png failed");
  }
  PerPicture(state, kMixed);
  state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}

// The fixed cost of a picture: open, header, PNG set-up, write, link, close; into a folder of
// its own each time, as a first conversion is.
void Pi2pngTinyPictures(benchmark::State& state, const Build& build) {
  const fs::path folder = Folder("tiny", kMixed, Tiny);
  const fs::path out = Root() / ("tiny_out" + build.name);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    if (RunQuiet({build.pi2png, "-q", "-j1", "-d", out.string(), folder.string()}).status != 0) state.SkipWithError("pi2png failed");
  }
  PerPicture(state, kMixed);
}

// The same over the PNGs of an earlier run (-f): each replaced whole by a rename.
void Pi2pngReplacesTinyPictures(benchmark::State& state, const Build& build) {
  const fs::path folder = Folder("tiny", kMixed, Tiny);
  const fs::path out = Root() / ("tiny_again" + build.name);
  if (RunQuiet({build.pi2png, "-q", "-f", "-j1", "-d", out.string(), folder.string()}).status != 0)
    state.SkipWithError("pi2png failed");
  for (auto _ : state) {
    if (RunQuiet({build.pi2png, "-q", "-f", "-j1", "-d", out.string(), folder.string()}).status != 0)
      state.SkipWithError("pi2png failed");
  }
  PerPicture(state, kMixed);
}

tools::PiPicture LargestPicture(int) { return bench::Dithered(1280, 65535); }

// The largest picture, 1,280 x 65,535: time, and peak memory above that of a run that only
// starts (pi2png --version).
void Largest(benchmark::State& state, std::vector<std::string> mode) {
  const fs::path folder = Folder("largest", 1, LargestPicture);
  const std::string input = (folder / "p0000.pi").string();
  const long start_kb = RunQuiet({ORV_PI2PNG, "--version"}).max_rss_kb;
  long peak_kb = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {ORV_PI2PNG};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(input);
    if (mode[0] != "--thumbnail=1024") args.insert(args.end() - 1, {"-f", "-o", (Root() / "largest.png").string()});
    else args.push_back((Root() / "largest_thumbnail.png").string());
    const Ran ran = RunQuiet(args);
    if (ran.status != 0) state.SkipWithError("pi2png failed");
    peak_kb = std::max(peak_kb, ran.max_rss_kb);
  }
  state.counters["rss_above_start_MB"] = static_cast<double>(peak_kb - start_kb) / 1024.0;
}
void BM_Pi2pngLargestPicture(benchmark::State& state) { Largest(state, {"-q"}); }
void BM_Pi2pngLargestThumbnail(benchmark::State& state) { Largest(state, {"--thumbnail=1024"}); }

// The samples, the third-party pictures and a dithered photograph, converted in the process with
// `png` settings; the bytes written as counters: all, and the photograph's.
void Convert(benchmark::State& state, const pi2png::PngSettings& png) {
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(std::string(ORV_SOURCE_DIR) + "/samples"))
    if (entry.path().extension() == ".pi") inputs.push_back(entry.path().string());
  for (const auto& entry : fs::directory_iterator(ORV_FIXTURES_DIR))
    if (entry.path().extension() == ".pi") inputs.push_back(entry.path().string());
  inputs.push_back((Folder("photo", 1, DitheredPhoto) / "p0000.pi").string());
  fs::create_directories(Root() / "levels");
  pi2png::Decoder decoder;
  std::uintmax_t bytes = 0, photo_bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string out = (Root() / "levels" / (std::to_string(i) + ".png")).string();
      pi2png::PngJob job{inputs[i], out, true, {}};
      job.png = png;
      if (pi2png::ConvertToPng(decoder, job, 0644).status != pi2png::Status::kConverted) state.SkipWithError("failed");
      photo_bytes = fs::file_size(out);
      bytes += photo_bytes;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["photo_bytes"] = static_cast<double>(photo_bytes);
  state.counters["pictures"] = static_cast<double>(inputs.size());
}

// zlib streaming at compression level N and strategy S.
void BM_CompressionSettings(benchmark::State& state) {
  pi2png::PngSettings png;
  png.compression = static_cast<int>(state.range(0));
  png.strategy = static_cast<int>(state.range(1));
  png.whole_picture_level = 0;
  Convert(state, png);
}

// libdeflate over each whole picture at level N.
void BM_WholePictureLevels(benchmark::State& state) {
  pi2png::PngSettings png;
  png.whole_picture_level = static_cast<int>(state.range(0));
  Convert(state, png);
}

// For this build and, side by side, the baseline's (ORV_BENCH_BASELINE).
int RegisterPerBuild() {
  const std::pair<const char*, void (*)(benchmark::State&, const Build&)> kPerBuild[] = {
      {"BM_ViewerLoadsDitheredPhotos", ViewerLoadsDitheredPhotos},
      {"BM_Pi2pngConvertsDitheredPhotos", Pi2pngConvertsDitheredPhotos},
      {"BM_Pi2pngTinyPictures", Pi2pngTinyPictures},
      {"BM_Pi2pngReplacesTinyPictures", Pi2pngReplacesTinyPictures},
  };
  for (const auto& [name, run] : kPerBuild)
    for (auto* b : bench::RegisterPerBuild(name, ORV_BINARY, ORV_PI2PNG, run))
      b->Unit(benchmark::kMillisecond)->UseRealTime();
  for (auto* b : bench::RegisterPerBuild("BM_Pi2pngConvertsDitheredPhotosIntoANewFolder", ORV_BINARY, ORV_PI2PNG,
                                         Pi2pngConvertsDitheredPhotosIntoANewFolder))
    b->Unit(benchmark::kMillisecond)->UseManualTime();
  return 0;
}
const int registered = RegisterPerBuild();

BENCHMARK(BM_Pi2pngJobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngLargestPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngLargestThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressionSettings)
    ->ArgNames({"level", "strategy"})
    ->ArgsProduct({{0, 1, 2, 3, 6, 9}, {Z_DEFAULT_STRATEGY}})
    ->ArgsProduct({{1}, {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePictureLevels)->ArgName("level")->DenseRange(1, 6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
