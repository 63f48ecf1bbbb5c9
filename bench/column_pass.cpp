// The view's first pass over a wide picture: the span drawn at once, and the steps one column
// at a time that it stands for.
#include <benchmark/benchmark.h>

#include <string>

#include "display/line_output.h"
#include "display/scrolling.h"
#include "front/column_refresh.h"
#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"
#include "whole_process.h"

namespace {

using namespace orv;

// Holds a machine with a patterned picture already loaded, so that both benchmarks start from the
// same state and leave the load outside their timed loops.
struct WideLoad {
  explicit WideLoad(int width, int height) {
    tools::PiPicture p = tools::FlatPicture(width, height);
    // No two neighbours share a colour: a step right adds 5, or 6 into a new group of eight, and a
    // step down adds 7, modulo 16. At (8, 1) it is 40 + 7 + 1 = 48, so colour 0.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.At(x, y) = static_cast<u8>((x * 5 + y * 7 + (x >> 3)) & 15);
    const std::string path = bench::ScratchFile("column_pass.pi", tools::EncodePi(p));
    pc.SetVideoMode(platform::mode::kGraphics640x480);
    pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault);
    // Has to follow LoadImage: it reads the work area in the memory range that load was given.
    window = front::ReadScrollWindow(pi::WorkArea(pc, 0, pc.memory.Paragraphs()));
  }
  platform::Machine pc;
  front::ScrollWindow window;
};

void BM_ColumnPass(benchmark::State& state) {
  WideLoad load(static_cast<int>(state.range(0)), 960);
  for (auto _ : state) {
    front::PassToRightEdge(load.pc, load.window, load.window.ScrollLimitY);
    benchmark::DoNotOptimize(load.pc.vga.Plane(0)[0]);
  }
}

void BM_ColumnStepsOneAtATime(benchmark::State& state) {
  WideLoad load(static_cast<int>(state.range(0)), 960);
  const i16 row = load.window.ScrollLimitY;
  for (auto _ : state) {
    // Column 0 needs no step. Each step moves the display start, then refreshes the last of the 40
    // columns counted from c: c = 1 refreshes column 40.
    for (i16 c = 1; c <= load.window.ScrollLimitX; ++c) {
      display::SetDisplayStart(load.pc, c, row);
      front::RefreshColumn(load.pc, load.window, static_cast<i16>(c + 39), row);
    }
    benchmark::DoNotOptimize(load.pc.vga.Plane(0)[0]);
  }
}

BENCHMARK(BM_ColumnPass)->Arg(1000)->Arg(1280);
BENCHMARK(BM_ColumnStepsOneAtATime)->Arg(1000)->Arg(1280);

}  // namespace

BENCHMARK_MAIN();
