// How fast our Pi writer turns a picture into a file: a 1000x600 picture of noise (literal
// runs all the way), of a smooth dithered gradient (short copies) and of one colour (one copy).
#include <benchmark/benchmark.h>

#include <random>

#include "pi_writer/pi_writer.h"

namespace {

using orv::u8;
using orv::tools::PiPicture;

PiPicture Picture(int kind) {
  PiPicture p = orv::tools::FlatPicture(1000, 600, 3);
  std::mt19937 random(7);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (kind == 0) p.At(x, y) = static_cast<u8>(random() % 16);
      if (kind == 1) p.At(x, y) = static_cast<u8>((x * 16 / p.width + ((x + y) & 1) * (x % 7 < 3)) % 16);
    }
  return p;
}

void BM_EncodePi(benchmark::State& state) {
  const PiPicture picture = Picture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orv::tools::EncodePi(picture));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixels.size()));
  state.SetLabel(state.range(0) == 0 ? "noise" : state.range(0) == 1 ? "dithered gradient" : "flat");
}
BENCHMARK(BM_EncodePi)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
