#pragma once
// What every display keeps of the emulated screen between two frames: whether it changed since
// it was last shown, and the text cursor's blink. A PC's cursor changes between on and off every
// 16 frames of its 60 Hz VGA, and shows at once after a key or output; a display draws the off
// phase as the screen with the cursor moved off it for that moment (RenderPhase).
#include <chrono>

#include "platform/vga.h"

namespace orv::host {

class ScreenWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kBlink = std::chrono::milliseconds(267);

  // Whether the screen differs from what the display last showed (or it never showed any).
  bool Changed(const platform::Vga& vga) const { return !shown_once_ || vga.Generation() != shown_generation_; }
  // The display is about to show the screen as it is now; the cursor starts its on phase when
  // the screen changed.
  void Showing(const platform::Vga& vga, Clock::time_point now);
  // Whether the cursor blinks at all: on the text screen, inside it.
  static bool CursorBlinks(const platform::Vga& vga);
  bool CursorOn() const { return cursor_on_; }
  // Flips the cursor's phase when it is due; true when the display must draw the screen again.
  bool Blink(const platform::Vga& vga, Clock::time_point now);
  // How long until the next blink; Clock::duration::max() when the cursor does not blink.
  Clock::duration UntilBlink(const platform::Vga& vga, Clock::time_point now) const;
  // The screen as RGB, 3 bytes a pixel, in the cursor's present phase.
  void RenderPhase(platform::Vga& vga, u8* rgb) const;

 private:
  bool shown_once_ = false;
  u32 shown_generation_ = 0;
  bool cursor_on_ = true;
  Clock::time_point next_blink_{};
};

}  // namespace orv::host
