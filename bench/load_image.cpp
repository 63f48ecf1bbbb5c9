// LoadImage end to end on 640x400 pictures from a cached file, and the line output alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_pictures.h"
#include "display/line_output.h"
#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"

namespace {

using namespace orv;

using bench::kWidth;
using bench::kHeight;
using bench::Dithered;
using bench::Flat;
using bench::Noise;

std::string Cached(const std::string& name, const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("orv_bench_" + name + ".pi");
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

void Load(benchmark::State& state, const std::string& path) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    const i16 result = pi::LoadImage(pc, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault);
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

BENCHMARK(BM_LoadDithered);
BENCHMARK(BM_LoadFlatArt);
BENCHMARK(BM_LoadNoise);
BENCHMARK(BM_LoadThirdPartyFlatArt);
BENCHMARK(BM_LineOutput);
BENCHMARK(BM_LineOutputThroughPlaneCopy);

}  // namespace

BENCHMARK_MAIN();
