// The modules live in lib/orvale/hosts, found beside the program (the build tree) or in
// ../lib/orvale/hosts from the program's bin folder (as installed), and are opened at the display's
// first need. A run without a display loads none of them, nor the libraries they bring (SDL2;
// libchafa, GLib and libsixel), whose relocation by the dynamic loader was most of a headless
// run's start-up.
#include "host/module/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace orv::host {
namespace {

namespace fs = std::filesystem;

// A folder of its own below lib/orvale: a shared object right in a library folder would have the
// package run ldconfig, which has no business with a module that only this program opens.
constexpr std::string_view kModuleFolder = "lib/orvale/hosts";

// Where the module may be, nearest first.
std::vector<fs::path> ModulePlaces(std::string_view file) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  return {folder / kModuleFolder / file, folder.parent_path() / kModuleFolder / file};
}

std::string Named(const ModuleKind& kind) {
  return "the " + std::string(kind.name) + " module " + std::string(kModuleFolder) + "/" + std::string(kind.file);
}

ModuleProblem Shortfall(const ModuleKind& kind, const std::string& reason) {
  return {std::string(kind.shortfall) + " (" + reason + "); running headless"};
}

}  // namespace

std::variant<orv_display_exports, ModuleProblem> OfferedDisplay(const ModuleKind& kind, const orv_host_imports& imports,
                                                               const orv_display_options& options) {
  for (const fs::path& place : ModulePlaces(kind.file)) {
    if (!fs::exists(place)) continue;
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return Shortfall(kind, dlerror());
    const auto entry = reinterpret_cast<orv_display_module_function>(dlsym(module, ORV_DISPLAY_MODULE_ENTRY));
    if (!entry) return Shortfall(kind, place.string() + " has no " + ORV_DISPLAY_MODULE_ENTRY);
    orv_display_exports exports{};
    const std::uint32_t built_for = entry(ORV_DISPLAY_INTERFACE_VERSION, &imports, &options, &exports);
    if (built_for != ORV_DISPLAY_INTERFACE_VERSION)
      return ModuleProblem{Named(kind) + " is built for display interface " + std::to_string(built_for) +
                           ", this program for " + std::to_string(ORV_DISPLAY_INTERFACE_VERSION) + "; running headless"};
    if (!exports.display) return Shortfall(kind, Named(kind) + " made no display");
    return exports;
  }
  return Shortfall(kind, Named(kind) + " is not installed");
}

}  // namespace orv::host
