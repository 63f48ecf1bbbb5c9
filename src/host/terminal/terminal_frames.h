#pragma once
// One frame of the screen as the bytes a terminal protocol draws it with, cursor positioning
// included: block characters by libchafa, sixel by libsixel with the screen's own palette, and
// the kitty and iTerm2 protocols with an indexed PNG, so that the picture protocols show the
// 16 colours exactly.
#include <memory>
#include <string>

#include "host/terminal_protocol.h"
#include "host/terminal/terminal_picture.h"

namespace orv::host {

class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;
  // Appends the bytes that draw `picture` on a terminal of `size` to `out`.
  virtual void Encode(const ScreenPicture& picture, const TerminalSize& size, std::string& out) = 0;
  // What clears the screen before a frame of another size: a protocol keeps pictures of its
  // own apart from the text.
  virtual std::string Clear() const;
  // What leaves nothing of the pictures behind when the program ends.
  virtual std::string Farewell() const { return {}; }
  // The part of a terminal of `size` that the picture may take when the terminal's last row is
  // the status line (the console's text as text): the rows above it, or all of it for a
  // protocol that keeps the last row free of its own accord.
  virtual TerminalSize AboveStatusLine(const TerminalSize& size) const;
};

struct FrameOptions {
  TerminalProtocol protocol = TerminalProtocol::kSymbols;  // not kAuto
  bool true_colour = false;  // symbols in 24-bit colour rather than 256 colours
};

std::unique_ptr<FrameEncoder> MakeFrameEncoder(const FrameOptions& options);

// An indexed PNG of these pixels and palette (exact: one byte a pixel, the colours as given).
std::string IndexedPng(const u8* indices, int width, int height, const std::vector<Rgb>& palette);

}  // namespace orv::host
