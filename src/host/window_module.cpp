// The window as a module of its own: lib/orvale/hosts/window.so, found beside the program (the build
// tree) or in ../lib/orvale/hosts from the program's bin folder (as installed), opened at the window's
// first Open. A run without a window never loads SDL2 and the libraries it brings, whose
// relocation by the dynamic loader was three quarters of a headless run's start-up.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "host/display.h"
#include "host/standard_streams.h"
#include "host/window_module.h"

namespace orv::host {
namespace {

namespace fs = std::filesystem;

// A folder of its own below lib/orvale: a shared object right in a library folder would have the
// package run ldconfig, which has no business with a module that only this program opens.
constexpr const char* kModuleFolder = "lib/orvale/hosts";
constexpr const char* kModuleName = "window.so";

// Where the module may be, nearest first.
std::vector<fs::path> ModulePlaces() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  return {folder / kModuleFolder / kModuleName, folder.parent_path() / kModuleFolder / kModuleName};
}

// The window the module makes, or the reason there is none. The module stays loaded for the
// rest of the run: the window's code lives in it.
Display* WindowFromModule(const WindowOptions& options, std::string& problem) {
  const std::vector<fs::path> places = ModulePlaces();
  for (const fs::path& place : places) {
    if (!fs::exists(place)) continue;
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      problem = dlerror();
      return nullptr;
    }
    const auto make = reinterpret_cast<MakeWindowFunction>(dlsym(module, kMakeWindowSymbol));
    if (!make) {
      problem = place.string() + " has no " + kMakeWindowSymbol;
      return nullptr;
    }
    return make(&options);
  }
  problem = "the window module " + std::string(kModuleFolder) + "/" + kModuleName + " is not installed";
  return nullptr;
}

// Stands for the module's window until its first Open, then passes everything on to it.
class ModuleWindow final : public Display {
 public:
  explicit ModuleWindow(const WindowOptions& options) : options_(options) {}

  bool Open() override { return Loaded() && window_->Open(); }
  void Present(platform::Machine& pc) override { window_->Present(pc); }
  void PresentIfDue(platform::Machine& pc) override { window_->PresentIfDue(pc); }
  void Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) override { window_->Idle(pc, timeout); }
  void WaitForKey(platform::Machine& pc) override { window_->WaitForKey(pc); }
  void WaitForKeyUntil(platform::Machine& pc, std::chrono::steady_clock::time_point deadline) override {
    window_->WaitForKeyUntil(pc, deadline);
  }
  void SetTitle(std::string_view title) override { window_->SetTitle(title); }
  void ShowMessage(std::string_view title, std::string_view text) override {
    if (Loaded()) window_->ShowMessage(title, text);
  }

 private:
  // The module's window, made at the first need; it reports to the session this one serves.
  bool Loaded() {
    if (window_) return true;
    std::string problem;
    window_.reset(WindowFromModule(options_, problem));
    if (!window_) {
      ReportProblem("no window (" + problem + "); running headless");
      return false;
    }
    window_->Serve(ServedEvents());
    return true;
  }

  WindowOptions options_;
  std::unique_ptr<Display> window_;
};

}  // namespace

std::unique_ptr<Display> MakeWindow(const WindowOptions& options) { return std::make_unique<ModuleWindow>(options); }

}  // namespace orv::host
