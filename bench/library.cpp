// liborvale-pi's calls as a program makes them: a picture decoded from memory into a pixel
// buffer, beside the viewer's own in-process load of the same picture from a cached file; and
// the call for a 5x5 picture with a reused decoder, the cost around a decode.
#include <benchmark/benchmark.h>

#include <orvale/pi.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "display/line_output.h"
#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"

namespace {

using namespace orv;

// A file that cannot be opened gives an empty string rather than an error.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The pictures as files for the viewer's load, which reads through the DOS file services; they
// go when the run ends.
class Files {
 public:
  // mkdtemp writes the chosen name over the X's in pattern itself. folder_ is set only when that
  // succeeds, so an empty folder_ tells the destructor that there is nothing to remove.
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-bench-library-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
  }
  ~Files() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the program.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  // A copy would name the same folder, and the first of the two destroyed would delete it under
  // the other.
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  std::string Put(const std::string& name, const std::string& bytes) const {
    const std::string path = (std::filesystem::path(folder_) / (name + ".pi")).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a load opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string folder_;
};

// Decoder and pixel buffer are made once before the loop, so the time is that of pi_decode with
// both reused.
void BM_LibraryDecode(benchmark::State& state, const std::string& bytes) {
  pi_decoder* decoder = pi_decoder_new();
  pi_info info;
  if (pi_read_info(decoder, bytes.data(), bytes.size(), &info) != PI_OK) return state.SkipWithError("not a picture");
  // One byte a pixel with no gap between rows: 640x400 takes 256,000 bytes, and info.width is
  // passed to pi_decode as the row length.
  std::vector<uint8_t> pixels(static_cast<std::size_t>(info.width) * info.height);
  for (auto _ : state) {
    if (pi_decode(decoder, bytes.data(), bytes.size(), &info, pixels.data(), info.width) != PI_OK)
      state.SkipWithError("the decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  pi_decoder_free(decoder);
  // kIsRate divides the total by the measured time: 1,000 decodes of 640x400 are 256 Mpixel, which
  // in half a second gives 512.
  state.counters["Mpixel/s"] =
      benchmark::Counter(state.iterations() * double(info.width) * info.height / 1e6, benchmark::Counter::kIsRate);
}

// The machine and its video mode are set up once; each iteration repeats the whole load from the
// file on that same machine.
void BM_ViewerLoad(benchmark::State& state, const std::string& path) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    if (pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault) != 0)
      state.SkipWithError("the load failed");
  }
  // Only the path is known here, so the picture's size is taken from the work area, which holds it
  // once a load has run.
  const pi::WorkArea wa(pc, 0, pc.memory.Paragraphs());
  state.counters["Mpixel/s"] = benchmark::Counter(
      state.iterations() * double(wa.Word(pi::param::kImageWidth)) * wa.Word(pi::param::kImageHeight) / 1e6,
      benchmark::Counter::kIsRate);
}

// A decoder made and freed for every call: what a NULL decoder costs.
void BM_LibraryTinyWithoutDecoder(benchmark::State& state, const std::string& bytes) {
  // Room for exactly 5x5 pixels in rows of 5: bytes must be a picture of that size, as Tiny()
  // makes.
  uint8_t pixels[25];
  pi_info info;
  for (auto _ : state) {
    if (pi_decode(nullptr, bytes.data(), bytes.size(), &info, pixels, 5) != PI_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(pixels);
  }
}

void BM_LibraryReadInfo(benchmark::State& state, const std::string& bytes) {
  pi_decoder* decoder = pi_decoder_new();
  pi_info info;
  for (auto _ : state) {
    if (pi_read_info(decoder, bytes.data(), bytes.size(), &info) != PI_OK) state.SkipWithError("failed");
    benchmark::DoNotOptimize(info.width);
  }
  pi_decoder_free(decoder);
}

// Colours run 0 to 15 and start again: pixel 15 has colour 15, pixel 16 colour 0 and the last,
// pixel 24, colour 8.
std::string Tiny() {
  tools::PiPicture p = tools::FlatPicture(5, 5);
  for (int i = 0; i < 25; ++i) p.pixels[static_cast<std::size_t>(i)] = static_cast<u8>(i % 16);
  p.palette = std::array<u8, tools::kPiPaletteBytes>{};
  return tools::EncodePi(p);
}

// RegisterBenchmark keeps its own copies of the arguments, so the local pictures may go on return.
// The viewer's benchmarks keep only paths, so files must outlive the run.
void Register(const Files& files) {
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"Dithered640x400", tools::EncodePi(bench::Dithered())},
      {"Flat640x400", tools::EncodePi(bench::Flat())},
      {"ThirdPartyStorm", ReadBytes(std::string(ORV_FIXTURES_DIR) + "/storm_320x200_fs.pi")},
      {"Tiny5x5", Tiny()},
  };
  for (const auto& [name, bytes] : pictures) {
    benchmark::RegisterBenchmark(("BM_LibraryDecode/" + name).c_str(), BM_LibraryDecode, bytes);
    benchmark::RegisterBenchmark(("BM_ViewerLoad/" + name).c_str(), BM_ViewerLoad, files.Put(name, bytes));
  }
  benchmark::RegisterBenchmark("BM_LibraryTinyWithoutDecoder", BM_LibraryTinyWithoutDecoder, Tiny());
  benchmark::RegisterBenchmark("BM_LibraryReadInfo/Dithered640x400", BM_LibraryReadInfo,
                               tools::EncodePi(bench::Dithered()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Declared before the run and destroyed when main returns, so the folder is there for every
  // load.
  const Files files;
  Register(files);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
