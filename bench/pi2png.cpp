// pi2png as its users feel it, whole processes over folders of pictures: against the viewer's
// load of the same pictures, its speed-up with -j, its cost for a tiny picture, a picture of the
// largest size; and, in the process, the PNG compression levels.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "pi2png/convert.h"
#include "pi_writer/pi_writer.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

fs::path Root() { return fs::temp_directory_path() / ("orv_bench_pi2png_" + std::to_string(getpid())); }

// A folder of `count` pictures made by `make(i)`, made once.
fs::path Folder(const std::string& name, int count, const std::function<tools::PiPicture(int)>& make) {
  const fs::path folder = Root() / name;
  if (fs::exists(folder)) return folder;
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const std::string bytes = tools::EncodePi(make(i));
    char file[32];
    std::snprintf(file, sizeof file, "p%04d.pi", i);
    std::ofstream(folder / file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return folder;
}

struct Ran {
  int status;
  long max_rss_kb;
};

// The program's status and its peak resident memory.
Ran RunQuiet(std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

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
void BM_ViewerLoadsDitheredPhotos(benchmark::State& state) {
  const fs::path folder = Folder("photos", kPhotos, DitheredPhoto);
  const std::string keys = "--keys=" + std::string(kPhotos, 'x');
  for (auto _ : state) {
    if (RunQuiet({ORV_BINARY, "--headless", "--console=off", keys, "/k", (folder / "*").string()}).status != 0)
      state.SkipWithError("orv failed");
  }
  PerPicture(state, kPhotos);
}

// pi2png on one core over the same folder, PNG writing included.
void BM_Pi2pngConvertsDitheredPhotos(benchmark::State& state) {
  const fs::path folder = Folder("photos", kPhotos, DitheredPhoto);
  const std::string out = (Root() / "photos_out").string();
  for (auto _ : state) {
    if (RunQuiet({ORV_PI2PNG, "-q", "-f", "-j1", "-d", out, folder.string()}).status != 0) state.SkipWithError("pi2png failed");
  }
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

// The fixed cost of a picture: open, header, PNG set-up, write, rename, close; into a folder
// of its own each time, as a first conversion is.
void BM_Pi2pngTinyPictures(benchmark::State& state) {
  const fs::path folder = Folder("tiny", kMixed, Tiny);
  const fs::path out = Root() / "tiny_out";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    if (RunQuiet({ORV_PI2PNG, "-q", "-j1", "-d", out.string(), folder.string()}).status != 0) state.SkipWithError("pi2png failed");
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

// In the process: the samples and the third-party pictures at compression level N and zlib
// strategy S, with the bytes written.
void BM_CompressionSettings(benchmark::State& state) {
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(std::string(ORV_SOURCE_DIR) + "/samples"))
    if (entry.path().extension() == ".pi") inputs.push_back(entry.path().string());
  for (const auto& entry : fs::directory_iterator(ORV_FIXTURES_DIR))
    if (entry.path().extension() == ".pi") inputs.push_back(entry.path().string());
  fs::create_directories(Root() / "levels");
  pi2png::Decoder decoder;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string out = (Root() / "levels" / (std::to_string(i) + ".png")).string();
      pi2png::PngJob job{inputs[i], out, true, {}};
      job.png.compression = static_cast<int>(state.range(0));
      job.png.strategy = static_cast<int>(state.range(1));
      if (pi2png::ConvertToPng(decoder, job, 0644, nullptr).status != pi2png::Status::kConverted) state.SkipWithError("failed");
      bytes += fs::file_size(out);
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["pictures"] = static_cast<double>(inputs.size());
}

BENCHMARK(BM_ViewerLoadsDitheredPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngConvertsDitheredPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngJobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngTinyPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngLargestPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pi2pngLargestThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressionSettings)
    ->ArgNames({"level", "strategy"})
    ->ArgsProduct({{0, 1, 2, 3, 6, 9}, {Z_DEFAULT_STRATEGY}})
    ->ArgsProduct({{1}, {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE}})
    ->Unit(benchmark::kMillisecond);

// The folders go when the run ends.
struct RemoveFolders {
  ~RemoveFolders() {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  }
} remove_folders;

}  // namespace

BENCHMARK_MAIN();
