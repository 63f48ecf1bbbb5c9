// LoadImage end to end on 640x400 pictures from a cached file, and the line output alone; for
// dithered pictures also the decoder's floor beside their load.
//
// ORV_BENCH_PICTURES may name a folder of further .pi files: each gets a load and a floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_pictures.h"
#include "code_walk.h"
#include "display/line_output.h"
#include "pi/colour_tables.h"
#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"
#include "whole_process.h"

namespace {

using namespace orv;

using bench::kWidth;
using bench::kHeight;
using bench::Dithered;
using bench::Flat;
using bench::Noise;

std::string Cached(const std::string& name, const std::string& bytes) { return bench::ScratchFile(name + ".pi", bytes); }

void Load(benchmark::State& state, const std::string& path) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    const i16 result = pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault);
    if (result != 0) state.SkipWithError("the load failed");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

void BM_LoadDithered(benchmark::State& state) {
  static const std::string path = Cached("dithered", tools::EncodePi(Dithered()));
  Load(state, path);
}
void BM_LoadFlatArt(benchmark::State& state) {
  static const std::string path = Cached("flat", tools::EncodePi(Flat()));
  Load(state, path);
}
void BM_LoadNoise(benchmark::State& state) {
  static const std::string path = Cached("noise", tools::EncodePi(Noise()));
  Load(state, path);
}
// A load's fixed cost: the open, the header, the palette, one flush and the end of the load.
void BM_LoadTiny(benchmark::State& state) {
  tools::PiPicture p = tools::FlatPicture(5, 5);
  for (int i = 0; i < 25; ++i) p.pixels[static_cast<std::size_t>(i)] = static_cast<u8>(i % 16);
  p.palette = std::array<u8, tools::kPiPaletteBytes>{};
  static const std::string path = Cached("tiny", tools::EncodePi(p));
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    const i16 result = pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault);
    if (result != 0) state.SkipWithError("the load failed");
  }
}
void BM_LoadThirdPartyFlatArt(benchmark::State& state) {
  Load(state, std::string(ORV_FIXTURES_DIR) + "/future_640x400_nd.pi");
}

// FlushLines alone: four 640-pixel lines of the ring to video memory, over and over.
void BM_LineOutput(benchmark::State& state) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  const pi::WorkArea wa(pc, 0, pc.memory.Paragraphs());
  namespace param = pi::param;
  wa.SetWord(param::kImageX, 0);
  wa.SetWord(param::kImageWidth, kWidth);
  wa.SetWord(param::kRingRestart, static_cast<u16>(pi::layout::kLineRing + 2 * kWidth));
  wa.SetWord(param::kRingEnd, static_cast<u16>(pi::layout::kLineRing + 6 * kWidth));
  wa.SetWord(param::kLoadFlags, pi::load_flag::kDirectToVideo);
  wa.SetByte(param::kLoadStatus, 0);
  std::mt19937 random(2);
  for (int i = 0; i < 6 * kWidth; ++i) wa.SetByte(static_cast<u16>(pi::layout::kLineRing + i), static_cast<u8>((random() % 16) << 4));
  for (auto _ : state) {
    wa.SetWord(param::kVramOffset, 0);
    wa.SetWord(param::kLinesLeft, 0x7FFF);
    for (int group = 0; group < kHeight / 4; ++group) display::FlushLines(pc, wa);
    benchmark::DoNotOptimize(pc.vga.Plane(0)[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

// FlushLines on the plane-copy path: four 1,000-pixel lines into the PlaneCopy, their leftmost
// 640 pixels to video memory.
void BM_LineOutputThroughPlaneCopy(benchmark::State& state) {
  constexpr int kWideWidth = 1000;
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  const pi::WorkArea wa(pc, 0, pc.memory.Paragraphs());
  namespace param = pi::param;
  wa.SetWord(param::kImageX, 0);
  wa.SetWord(param::kImageWidth, kWideWidth);
  wa.SetWord(param::kRingRestart, static_cast<u16>(pi::layout::kLineRing + 2 * kWideWidth));
  wa.SetWord(param::kRingEnd, static_cast<u16>(pi::layout::kLineRing + 6 * kWideWidth));
  wa.SetWord(param::kLoadFlags, pi::load_flag::kDefault);
  wa.SetByte(param::kLoadStatus, pi::load_status::kPlaneCopy);
  std::mt19937 random(3);
  for (int i = 0; i < 6 * kWideWidth; ++i)
    wa.SetByte(static_cast<u16>(pi::layout::kLineRing + i), static_cast<u8>((random() % 16) << 4));
  for (auto _ : state) {
    wa.SetWord(param::kVramOffset, 0);
    wa.SetWord(param::kLinesLeft, 0x7FFF);
    wa.SetWord(param::kPlaneSegment, pi::layout::kPlaneCopyParagraphs);
    for (int group = 0; group < kHeight / 4; ++group) display::FlushLines(pc, wa);
    benchmark::DoNotOptimize(pc.vga.Plane(0)[0]);
  }
  state.SetItemsProcessed(state.iterations() * kWideWidth * kHeight);
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWideWidth * kHeight / 1e6,
                                                  benchmark::Counter::kIsRate);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The picture the load left on the screen, when all of it is there: at (0, 0), no taller than
// the screen and no wider than it.
bool ShowsWalkedPixels(const platform::Machine& pc, const bench::CodeWalk& walk) {
  if (walk.width > platform::kScreenWidth || walk.height > platform::kScreenHeight) return true;
  for (int y = 0; y < walk.height; ++y)
    for (int x = 0; x < walk.width; ++x) {
      const int at = y * platform::kBytesPerLine + x / 8;
      u8 colour = 0;
      for (int p = 0; p < 4; ++p) colour |= ((pc.vga.Plane(p)[at] >> (7 - x % 8)) & 1) << p;
      if (colour != walk.pixels[static_cast<std::size_t>(y) * walk.width + x]) return false;
    }
  return true;
}

// LoadImage of one file.
void BM_LoadFile(benchmark::State& state, const std::string& path) {
  const auto walk = bench::WalkCodes(FileBytes(path));
  if (!walk) return state.SkipWithError("not a Pi file");
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    const i16 result = pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault);
    if (result != 0) state.SkipWithError("the load failed");
  }
  const double pixels = static_cast<double>(walk->width) * walk->height;
  state.counters["Mpixel/s"] = benchmark::Counter(state.iterations() * pixels / 1e6, benchmark::Counter::kIsRate);
}

// The floor under a load of the same file: what no decoder of this format can leave out. The
// literal colours of the file, pick after pick, through the move-to-front tables (each pick
// waits for the one before it whenever its left colour is that pick's), and the line output of
// the whole picture. Everything else a load does (the codes, the copies, the decisions between
// them) is what lies between this and BM_LoadFile.
void BM_Floor(benchmark::State& state, const std::string& path) {
  const auto walk = bench::WalkCodes(FileBytes(path));
  if (!walk) return state.SkipWithError("not a Pi file");
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  if (pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault) != 0)
    return state.SkipWithError("the load failed");
  if (!ShowsWalkedPixels(pc, *walk)) return state.SkipWithError("the walk does not give the load's pixels");

  // Chained picks take the previous colour by a mask, so that the replay has no branch.
  std::vector<u8> keep, given, index;
  for (const bench::LiteralPick& p : walk->picks) {
    keep.push_back(p.chained ? 0xFF : 0);
    given.push_back(p.chained ? 0 : static_cast<u8>(p.left << 4));
    index.push_back(p.index);
  }
  const pi::WorkArea wa(pc, 0, pc.memory.Paragraphs());
  namespace param = pi::param;
  const u8 status = wa.Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy;
  const int groups = walk->height / pi::layout::kLinesPerFlush;
  alignas(16) u8 tables[16 * 16 + 16];
  for (auto _ : state) {
    pi::InitColourTables(wa);
    std::memcpy(tables, wa.At(pi::layout::kColourTables), 256);
    u8 colour = 0;
    for (std::size_t i = 0; i < index.size(); ++i) colour = pi::MoveToFront(tables + ((colour & keep[i]) | given[i]), index[i]);
    benchmark::DoNotOptimize(colour);
    wa.SetWord(param::kVramOffset, 0);
    wa.SetWord(param::kLinesLeft, 0x7FFF);
    wa.SetWord(param::kScrollLine, 0);
    wa.SetByte(param::kLoadStatus, status);
    wa.SetWord(param::kPlaneSegment, pi::DecoderOf(pc).PlaneCopyBase);
    for (int group = 0; group < groups; ++group) display::FlushLines(pc, wa);
    benchmark::DoNotOptimize(pc.vga.Plane(0)[0]);
  }
  const double pixels = static_cast<double>(walk->width) * walk->height;
  state.counters["Mpixel/s"] = benchmark::Counter(state.iterations() * pixels / 1e6, benchmark::Counter::kIsRate);
  state.counters["picks"] = static_cast<double>(index.size());
}

BENCHMARK(BM_LoadDithered);
BENCHMARK(BM_LoadFlatArt);
BENCHMARK(BM_LoadNoise);
BENCHMARK(BM_LoadThirdPartyFlatArt);
BENCHMARK(BM_LoadTiny);
BENCHMARK(BM_LineOutput);
BENCHMARK(BM_LineOutputThroughPlaneCopy);

// A load and its floor, one after the other, for each dithered picture.
void RegisterFloors() {
  std::vector<std::pair<std::string, std::string>> files = {
      {"Dithered640x400", Cached("dithered", tools::EncodePi(Dithered()))},
      {"ThirdPartyStorm", std::string(ORV_FIXTURES_DIR) + "/storm_320x200_fs.pi"},
      {"ThirdPartyAqua", std::string(ORV_FIXTURES_DIR) + "/aqua_333x217_fs.pi"}};
  if (const char* folder = std::getenv("ORV_BENCH_PICTURES")) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".pi") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    for (const auto& path : found) files.emplace_back(path.stem().string(), path.string());
  }
  for (const auto& [name, path] : files) {
    benchmark::RegisterBenchmark(("BM_LoadFile/" + name).c_str(), BM_LoadFile, path);
    benchmark::RegisterBenchmark(("BM_Floor/" + name).c_str(), BM_Floor, path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterFloors();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
