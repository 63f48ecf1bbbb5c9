/*
 * Compares the screen's generation number with the one last shown, and runs the cursor's blink
 * from times the caller passes in. A display reports each drawing through Showing, on which both
 * the change test and the blink depend.
 */
#include "host/screen_watch.h"

namespace orv::host {

void ScreenWatch::Showing(const platform::Vga& vga, Clock::time_point now) {
  // Tested before the new generation is stored below, or no change would be seen after the first
  // showing.
  if (Changed(vga)) {
    cursor_on_ = true;
    next_blink_ = now + kBlink;
  }
  shown_once_ = true;
  shown_generation_ = vga.Generation();
}

bool ScreenWatch::CursorBlinks(const platform::Vga& vga) {
  return vga.Mode() == platform::mode::kText80x25 && vga.TextCursorRow() >= 0 &&
         vga.TextCursorRow() < platform::kTextRows && vga.TextCursorColumn() >= 0 &&
         vga.TextCursorColumn() < platform::kTextColumns;
}

bool ScreenWatch::Blink(const platform::Vga& vga, Clock::time_point now) {
  if (!shown_once_ || !CursorBlinks(vga) || now < next_blink_) return false;
  cursor_on_ = !cursor_on_;
  // Counted from now, not from the missed time, so a late call flips once instead of catching up.
  next_blink_ = now + kBlink;
  return true;
}

ScreenWatch::Clock::duration ScreenWatch::UntilBlink(const platform::Vga& vga, Clock::time_point now) const {
  if (!CursorBlinks(vga)) return Clock::duration::max();
  return next_blink_ > now ? next_blink_ - now : Clock::duration::zero();
}

void ScreenWatch::RenderPhase(platform::Vga& vga, u8* rgb) const {
  if (cursor_on_ || !CursorBlinks(vga)) {
    vga.Render(rgb);
    return;
  }
  const int row = vga.TextCursorRow(), column = vga.TextCursorColumn();
  vga.SetTextCursor(-1, -1);
  vga.Render(rgb);
  vga.SetTextCursor(row, column);
}

}  // namespace orv::host
