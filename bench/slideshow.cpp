// The viewer's slideshow as its users feel it: the time each picture adds to a headless run
// over a folder of copies (a run over many less a run over one, per extra picture), beside the
// in-process load of the same picture, so that the cost around the decoder shows: the search,
// the file services, the title on the console, the clearing of the screen.
//
// ORV_BENCH_BASELINE=DIR runs the same whole-process benchmarks for DIR/orv too, side by side.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pictures.h"
#include "display/line_output.h"
#include "pi/work_area.h"
#include "platform/machine.h"
#include "whole_process.h"

namespace {

using namespace orv;
using bench::Build;
using bench::Folder;

tools::PiPicture Tiny(int) {
  tools::PiPicture p = tools::FlatPicture(5, 5);
  for (std::size_t k = 0; k < p.pixels.size(); ++k) p.pixels[k] = static_cast<u8>(k % 16);
  return p;
}
tools::PiPicture Flat(int) { return bench::Flat(); }
tools::PiPicture Dithered(int) { return bench::Dithered(); }
tools::PiPicture Noise(int) { return bench::Noise(); }

struct Slideshow {
  const char* name;
  tools::PiPicture (*make)(int);
  int copies;
};

constexpr Slideshow kSlideshows[] = {
    {.name = "tiny", .make = Tiny, .copies = 2000},
    {.name = "flat_art", .make = Flat, .copies = 400},
    {.name = "dithered", .make = Dithered, .copies = 200},
    {.name = "noise", .make = Noise, .copies = 100},
};

// The viewer shows every picture of the folder one after the other, as fast as it can, without
// waiting for a key.
void PerPicture(benchmark::State& state, const Build& build, const Slideshow& show, const std::string& console) {
  const std::string many = (Folder(show.name, show.copies, show.make) / "*").string();
  const std::string one = (Folder(std::string(show.name) + "_one", 1, show.make) / "*").string();
  const std::string console_option = "--console=" + console;
  bench::PerExtraPicture(state, {build.orv, "--headless", console_option, many},
                         {build.orv, "--headless", console_option, one}, show.copies);
}

// The same picture's LoadImage in this process, from a cached file, onto a screen in mode 12h.
void LoadInProcess(benchmark::State& state, const Slideshow& show) {
  const std::string path = (Folder(std::string(show.name) + "_one", 1, show.make) / "p0000.pi").string();
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  for (auto _ : state) {
    if (pi::LoadImage(pc, display::kScreenOutput, path, 0, pc.memory.Paragraphs(), 0, 0, 100, pi::load_flag::kDefault) != 0)
      state.SkipWithError("the load failed");
  }
}

int Register() {
  for (const Slideshow& show : kSlideshows) {
    benchmark::RegisterBenchmark((std::string("BM_LoadInProcess/") + show.name).c_str(),
                                 [&show](benchmark::State& s) { LoadInProcess(s, show); })
        ->Unit(benchmark::kMicrosecond);
    for (const std::string console : {"off", "utf8"}) {
      if (console != "off" && &show != &kSlideshows[0]) continue;  // the title's cost shows on the tiny one
      for (auto* b : bench::RegisterPerBuild(
               std::string("BM_SlideshowPerPicture/") + show.name + "/console_" + console, ORV_BINARY, ORV_PI2PNG,
               [&show, console](benchmark::State& s, const Build& build) { PerPicture(s, build, show, console); }))
        b->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);
    }
  }
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
