#pragma once
// The emulated screen as colour numbers and the colours they stand for (at most 16), as a display
// that keeps to the screen's own colours takes it: a picture protocol then shows them exactly.
#include <array>
#include <vector>

#include "platform/vga.h"

namespace orv::host {

class ScreenColours {
 public:
  // Fills `numbers` (640 x 480, one a pixel) and `palette` (16 entries) with what the screen shows
  // now; returns how many entries of `palette` are used.
  int Capture(const platform::Vga& vga, u8* numbers, std::array<u8, 3>* palette);

 private:
  int CaptureRendered(const platform::Vga& vga, u8* numbers, std::array<u8, 3>* palette);

  std::vector<u8> rgb_;  // the rendered text screen, kept from frame to frame
};

}  // namespace orv::host
