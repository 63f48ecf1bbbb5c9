// The window and the terminal as the program's Display: an adapter over the export table of the
// module that draws them, loaded at the display's first need.
#include <chrono>
#include <type_traits>
#include <variant>

#include "host/display.h"
#include "host/module/host_imports.h"
#include "host/module/module_loader.h"
#include "host/standard_streams.h"
#include "host/terminal.h"

namespace orv::host {
namespace {

static_assert(ORV_TERMINAL_AUTO == static_cast<int>(TerminalProtocol::kAuto) &&
              ORV_TERMINAL_KITTY == static_cast<int>(TerminalProtocol::kKitty) &&
              ORV_TERMINAL_SIXEL == static_cast<int>(TerminalProtocol::kSixel) &&
              ORV_TERMINAL_ITERM == static_cast<int>(TerminalProtocol::kIterm) &&
              ORV_TERMINAL_SYMBOLS == static_cast<int>(TerminalProtocol::kSymbols));

class ModuleDisplay final : public Display {
 public:
  ModuleDisplay(const ModuleKind& kind, const orv_display_options& options) : kind_(kind), options_(options) {}
  ~ModuleDisplay() override {
    if (loaded_) exports_.destroy(exports_.display);
  }
  ModuleDisplay(const ModuleDisplay&) = delete;
  ModuleDisplay& operator=(const ModuleDisplay&) = delete;

  bool Open() override { return Loaded() && exports_.open(exports_.display) != 0; }
  void Present(platform::Machine& pc) override { Call(pc, exports_.present); }
  void PresentIfDue(platform::Machine& pc) override { Call(pc, exports_.present_if_due); }
  void Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) override { Call(pc, exports_.idle, timeout.count()); }
  void WaitForKey(platform::Machine& pc) override { Call(pc, exports_.wait_for_key); }
  void WaitForKeyUntil(platform::Machine& pc, std::chrono::steady_clock::time_point deadline) override {
    Call(pc, exports_.wait_until, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
  }
  void SetTitle(std::string_view title) override {
    if (loaded_) exports_.set_title(exports_.display, title.data(), title.size());
  }
  // Asked before the display opens, too: that is no reason to load its module.
  bool OwnsTerminal() const override {
    return loaded_ ? exports_.owns_terminal(exports_.display) != 0 : kind_.in_terminal;
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    if (Loaded()) exports_.show_message(exports_.display, title.data(), title.size(), text.data(), text.size());
  }

 private:
  // The module's display, made at the first need; a module that cannot serve says why, once.
  bool Loaded() {
    if (loaded_ || tried_) return loaded_;
    tried_ = true;
    imports_ = ImportsFor(host_);
    auto offer = OfferedDisplay(kind_, imports_, options_);
    if (auto* problem = std::get_if<ModuleProblem>(&offer)) {
      ReportProblem(problem->line);
      return false;
    }
    exports_ = std::get<orv_display_exports>(offer);
    loaded_ = true;
    return true;
  }

  // A call of the display's for the run's machine; an ending of the run that came meanwhile
  // goes on once the module is back.
  template <class... Arguments>
  void Call(platform::Machine& pc, void (*call)(orv_display*, Arguments...), std::type_identity_t<Arguments>... arguments) {
    if (!loaded_) return;
    host_.pc = &pc;
    host_.events = ServedEvents();
    call(exports_.display, arguments...);
    EndRunIfEnded(host_);
  }

  ModuleKind kind_;
  orv_display_options options_;
  orv_host host_;
  orv_host_imports imports_{};
  orv_display_exports exports_{};
  bool tried_ = false;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<Display> MakeWindow(const WindowOptions& options) {
  orv_display_options o{};
  o.scale = options.scale;
  o.fullscreen = options.fullscreen ? 1 : 0;
  o.dos_keys = options.dos_keys ? 1 : 0;
  return std::make_unique<ModuleDisplay>(kWindowModule, o);
}

std::unique_ptr<Display> MakeTerminal(const TerminalOptions& options) {
  orv_display_options o{};
  o.protocol = static_cast<int32_t>(options.protocol);
  o.suspend_key = options.suspend_key ? 1 : 0;
  return std::make_unique<ModuleDisplay>(kTerminalModule, o);
}

}  // namespace orv::host
