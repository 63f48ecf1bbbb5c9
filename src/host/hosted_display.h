#pragma once
// A display module's side of the interface (display_module.h) in C++: the host's imports as calls
// that remember when the run ended, the display as a class, and the entry that turns it into the
// export table. No exception leaves a module's call: one is reported as a problem line.
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "host/display_module.h"
#include "platform/types.h"

namespace orv::host {

// The host as a module's display sees it.
class Host {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Host(const orv_host_imports& imports) : imports_(imports) {}

  // The run is over: whatever the display is doing, it returns.
  bool Ended() const { return ended_; }
  // A call of the program's into the display begins: whatever ended before was its own.
  void Calling() { ended_ = false; }

  u8 VideoMode() const { return imports_.video_mode(imports_.host); }
  bool TextMode() const { return VideoMode() == ORV_MODE_TEXT; }
  bool ScreenChanged() const { return imports_.screen_changed(imports_.host) != 0; }
  void Showing() const { imports_.screen_showing(imports_.host); }
  bool Blink() const { return imports_.cursor_blink(imports_.host) != 0; }
  Clock::duration UntilBlink() const {
    const std::int64_t ns = imports_.until_blink(imports_.host);
    if (ns == std::numeric_limits<std::int64_t>::max()) return Clock::duration::max();
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
  }
  void ScreenRgb(u8* rgb) const { imports_.screen_rgb(imports_.host, rgb); }
  int ScreenColourNumbers(u8* numbers, u8 (*palette)[3]) const {
    return imports_.screen_colour_numbers(imports_.host, numbers, palette);
  }
  void TextScreen(orv_text_screen& screen) const { imports_.text_screen(imports_.host, &screen); }
  void ConsoleText(orv_console_text& text) const { imports_.console_text(imports_.host, &text); }
  bool KeyboardEmpty() const { return imports_.keyboard_empty(imports_.host) != 0; }
  bool AtLineInput() const { return imports_.at_line_input(imports_.host) != 0; }

  void Pasted(u16 code) const { imports_.pasted(imports_.host, code); }

  // What may end the run; once it has ended, nothing more is asked of the host in this call.
  void Typed(u16 code) { ended_ = ended_ || imports_.typed(imports_.host, code) != 0; }
  void Closed() { ended_ = ended_ || imports_.closed(imports_.host) != 0; }
  void Check() { ended_ = ended_ || imports_.check(imports_.host) != 0; }
  void EndProgram() { ended_ = ended_ || imports_.end_program(imports_.host) != 0; }
  void Report(std::string_view line) const { imports_.report_problem(imports_.host, line.data(), line.size()); }

 private:
  orv_host_imports imports_;
  bool ended_ = false;
};

// A module's display; what each call means is written at the export table.
class HostedDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HostedDisplay(const orv_host_imports& imports) : host_(imports) {}
  virtual ~HostedDisplay() = default;
  HostedDisplay(const HostedDisplay&) = delete;
  HostedDisplay& operator=(const HostedDisplay&) = delete;

  virtual bool Open() = 0;
  virtual void Present() = 0;
  virtual void PresentIfDue() = 0;
  virtual void Idle(std::chrono::nanoseconds timeout) = 0;
  virtual void WaitForKey() = 0;
  virtual void WaitForKeyUntil(Clock::time_point deadline) = 0;
  virtual void SetTitle(std::string_view) {}
  virtual bool OwnsTerminal() const { return false; }
  virtual void ShowMessage(std::string_view /*title*/, std::string_view /*text*/) {}

  Host& TheHost() { return host_; }

 protected:
  Host host_;
};

namespace hosted {

inline HostedDisplay* Of(orv_display* d) { return reinterpret_cast<HostedDisplay*>(d); }
inline const HostedDisplay* Of(const orv_display* d) { return reinterpret_cast<const HostedDisplay*>(d); }

// Runs one call of the display, reporting what it throws instead of letting it out.
template <class Call>
void Guarded(orv_display* d, Call call) noexcept {
  Of(d)->TheHost().Calling();
  try {
    call();
  } catch (const std::exception& e) {
    Of(d)->TheHost().Report(std::string("the display failed (") + e.what() + ")");
  } catch (...) {
    Of(d)->TheHost().Report("the display failed");
  }
}

inline Host::Clock::time_point TimePoint(std::int64_t ns) {
  return Host::Clock::time_point(std::chrono::duration_cast<Host::Clock::duration>(std::chrono::nanoseconds(ns)));
}

inline orv_display_exports ExportsOf(HostedDisplay* display) {
  orv_display_exports e{};
  e.display = reinterpret_cast<orv_display*>(display);
  e.open = [](orv_display* d) noexcept -> int {
    int opened = 0;
    Guarded(d, [d, &opened] { opened = Of(d)->Open() ? 1 : 0; });
    return opened;
  };
  e.present = [](orv_display* d) noexcept { Guarded(d, [d] { Of(d)->Present(); }); };
  e.present_if_due = [](orv_display* d) noexcept { Guarded(d, [d] { Of(d)->PresentIfDue(); }); };
  e.idle = [](orv_display* d, std::int64_t timeout) noexcept {
    Guarded(d, [d, timeout] { Of(d)->Idle(std::chrono::nanoseconds(timeout)); });
  };
  e.wait_for_key = [](orv_display* d) noexcept { Guarded(d, [d] { Of(d)->WaitForKey(); }); };
  e.wait_until = [](orv_display* d, std::int64_t deadline) noexcept {
    Guarded(d, [d, deadline] { Of(d)->WaitForKeyUntil(TimePoint(deadline)); });
  };
  e.set_title = [](orv_display* d, const char* title, std::size_t length) noexcept {
    Guarded(d, [=] { Of(d)->SetTitle(std::string_view(title, length)); });
  };
  e.owns_terminal = [](const orv_display* d) noexcept -> int { return Of(d)->OwnsTerminal() ? 1 : 0; };
  e.show_message = [](orv_display* d, const char* title, std::size_t title_length, const char* text,
                      std::size_t text_length) noexcept {
    Guarded(d, [=] { Of(d)->ShowMessage(std::string_view(title, title_length), std::string_view(text, text_length)); });
  };
  e.destroy = [](orv_display* d) noexcept { delete Of(d); };
  return e;
}

}  // namespace hosted

// What a module's entry does: refuses another version; else makes its display with `make`
// (imports, options) and fills the export table.
template <class Make>
std::uint32_t OfferDisplay(std::uint32_t version, const orv_host_imports* imports, const orv_display_options* options,
                           orv_display_exports* exports, Make make) noexcept {
  if (version != ORV_DISPLAY_INTERFACE_VERSION || !imports || !options || !exports) return ORV_DISPLAY_INTERFACE_VERSION;
  HostedDisplay* display = nullptr;
  try {
    display = make(*imports, *options);
  } catch (...) {
    display = nullptr;
  }
  *exports = hosted::ExportsOf(display);
  return ORV_DISPLAY_INTERFACE_VERSION;
}

}  // namespace orv::host
