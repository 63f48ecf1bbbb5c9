// A whole run that loads one tall picture (640 x 65,535) as fast as it can (--line-rate=0), in a
// window on a virtual X display and headless: the window presents at most at its display's
// rate, so its load costs about what the headless one does. Without DISPLAY the benchmark starts
// its own Xvfb.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "front/settings.h"
#include "host/display.h"
#include "host/host_session.h"
#include "pi_writer/pi_writer.h"
#include "platform/machine.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 65535;

// Diagonal bands: every line differs from the last, as in a photograph.
const fs::path& TallPicture() {
  static const fs::path path = [] {
    tools::PiPicture p = tools::FlatPicture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) p.At(x, y) = static_cast<u8>(((x + y) / 24) % 16);
    const fs::path file = fs::temp_directory_path() / ("orv-bench-tall-" + std::to_string(getpid()) + ".pi");
    std::ofstream(file, std::ios::binary) << tools::EncodePi(p);
    return file;
  }();
  return path;
}

// An Xvfb of our own when no display is given; stopped when the benchmark ends.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    if (std::getenv("DISPLAY")) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ready[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x960x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(ready[0]);
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// The one window of all the runs, opened once: what is measured is the load, not the opening
// and closing of a window, which a run pays once whatever it shows.
class KeptWindow final : public host::Display {
 public:
  explicit KeptWindow(host::Display& window) : window_(window) {}
  bool Open() override { return true; }
  void Present(platform::Machine& pc) override { window_.Present(pc); }
  void PresentIfDue(platform::Machine& pc) override { window_.PresentIfDue(pc); }
  void Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) override { window_.Idle(pc, timeout); }
  void WaitForKey(platform::Machine& pc) override { window_.WaitForKey(pc); }

 private:
  host::Display& window_;
};

// One run of the program on the picture, as `orv --line-rate=0 tall.pi` does (no /k: it ends
// when the picture is drawn).
void RunOnce(host::Display* window) {
  host::HostOptions options;
  options.line_rate = 0;
  options.console = platform::MirrorEncoding::kOff;
  host::HostSession session(options, window ? std::make_unique<KeptWindow>(*window) : nullptr);
  platform::Machine pc;
  pc.SetParameters({"Z:" + TallPicture().string()});
  pc.SetHost(&session);
  platform::RunUntilEnd([&pc] { front::ProgramEntry(pc); });
}

void BM_TallPictureHeadless(benchmark::State& state) {
  for (auto _ : state) RunOnce(nullptr);
}
BENCHMARK(BM_TallPictureHeadless)->Unit(benchmark::kMillisecond);

void BM_TallPictureInAWindow(benchmark::State& state) {
#ifndef ORV_HAVE_WINDOW
  state.SkipWithError("built without the window");
  return;
#endif
  static VirtualDisplay display;
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
#ifdef ORV_HAVE_WINDOW
  const std::unique_ptr<host::Display> window = host::MakeWindow({1, false});
  if (!window->Open()) {
    state.SkipWithError("the window did not open");
    return;
  }
  for (auto _ : state) RunOnce(window.get());
#endif
}
BENCHMARK(BM_TallPictureInAWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(TallPicture(), ec);
  return 0;
}
