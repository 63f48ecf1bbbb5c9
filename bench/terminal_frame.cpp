// One frame for the terminal, built from the emulated screen: the capture of the screen and its
// encoding, as the terminal host does it for every frame it sends. Block characters for a
// 200 x 60-cell terminal and for the most cells they take; sixel, kitty and iTerm2 pictures of
// 1280 x 960 pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "host/module/host_imports.h"
#include "host/terminal/terminal_frames.h"
#include "platform/machine.h"

namespace {

using namespace orv;

constexpr int kWidth = platform::kScreenWidth, kHeight = platform::kScreenHeight;

enum class Picture { kDithered, kFlat };

// The machine as the terminal module sees it, through the host's import table.
struct MachineSeenByModule {
  explicit MachineSeenByModule(platform::Machine& pc) : state{.pc = &pc}, imports(host::ImportsFor(state)), view(imports) {}
  orv_host state;
  orv_host_imports imports;
  host::Host view;
};

// The screen in mode 12h showing a dithered photograph or flat art, written into the planes.
void Paint(platform::Machine& pc, Picture picture) {
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  std::mt19937 random(1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int c = 0;
      if (picture == Picture::kDithered) {
        const float value = 7.5f + 6.0f * std::sin(x * 0.021f) * std::cos(y * 0.017f);
        c = std::clamp(static_cast<int>(value + static_cast<float>(random() % 100) / 100.0f), 0, 15);
      } else {
        c = y / 30;
        if ((x - 400) * (x - 400) + (y - 240) * (y - 240) < 120 * 120) c = 9;
      }
      for (int p = 0; p < 4; ++p)
        if (c & (1 << p)) pc.vga.MutablePlane(p)[y * platform::kBytesPerLine + x / 8] |= static_cast<u8>(0x80 >> (x % 8));
    }
}

void Frame(benchmark::State& state, host::TerminalProtocol protocol, host::TerminalSize size, Picture picture) {
  platform::Machine pc;
  Paint(pc, picture);
  const MachineSeenByModule seen(pc);
  const host::Host& view = seen.view;
  const auto encoder = host::MakeFrameEncoder({protocol, false});
  host::ScreenPicture screen;
  std::string out;
  // The first frame of a size also sets up libchafa's canvas for it, once.
  screen.Capture(view);
  encoder->Encode(screen, size, out);
  for (auto _ : state) {
    out.clear();
    screen.Capture(view);
    encoder->Encode(screen, size, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

// A terminal of 200 x 60 cells that does not say its pixels: cells of 1:2 are assumed.
constexpr host::TerminalSize kCells = {200, 60, 0, 0};
// The most cells block characters take: 320 x 240 (a terminal of square cells), 2 x 2 screen
// pixels a cell.
constexpr host::TerminalSize kMostCells = {320, 240, 3200, 2400};
// 1280 x 960 pixels of picture, in cells of 10 x 20, with the row below it that sixel and
// iTerm2 keep free.
constexpr host::TerminalSize kPixels = {128, 49, 1280, 980};

}  // namespace

BENCHMARK_CAPTURE(Frame, symbols_dithered, host::TerminalProtocol::kSymbols, kCells, Picture::kDithered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, symbols_flat, host::TerminalProtocol::kSymbols, kCells, Picture::kFlat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, symbols_dithered_most_cells, host::TerminalProtocol::kSymbols, kMostCells, Picture::kDithered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, sixel_dithered, host::TerminalProtocol::kSixel, kPixels, Picture::kDithered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, sixel_flat, host::TerminalProtocol::kSixel, kPixels, Picture::kFlat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, kitty_dithered, host::TerminalProtocol::kKitty, kPixels, Picture::kDithered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, kitty_flat, host::TerminalProtocol::kKitty, kPixels, Picture::kFlat)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, iterm_dithered, host::TerminalProtocol::kIterm, kPixels, Picture::kDithered)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

static void Capture(benchmark::State& state) {
  platform::Machine pc;
  Paint(pc, Picture::kDithered);
  const MachineSeenByModule seen(pc);
  const host::Host& view = seen.view;
  host::ScreenPicture screen;
  for (auto _ : state) {
    screen.Capture(view);
    benchmark::DoNotOptimize(screen.indices.data());
  }
}
BENCHMARK(Capture)->Unit(benchmark::kMillisecond);
