#pragma once
// The emulated screen as the terminal's pictures take it: colour numbers into the screen's own
// colours (at most 16, so that a picture protocol shows them exactly), scaled to fit.
#include <array>
#include <vector>

#include "host/hosted_display.h"

namespace orv::host {

using Rgb = std::array<u8, 3>;

struct ScreenPicture {
  std::vector<u8> indices;  // 640x480, one entry of `palette` each
  std::vector<Rgb> palette; // 16 colours at most: the colour numbers' on the graphics screen

  // Takes what the screen shows now.
  void Capture(const Host& host);
};

// The picture `width` x `height` pixels big, each pixel the nearest one of the screen's: no
// colour is mixed, so the scaled picture has exactly the screen's colours.
void ScaleIndices(const std::vector<u8>& indices, int width, int height, std::vector<u8>& out);

// The terminal's size: cells, and pixels when it tells them (0 when it does not).
struct TerminalSize {
  int columns = 80, rows = 24;
  int width = 0, height = 0;  // of the text area, in pixels
  int largest_width = 0, largest_height = 0;  // of a picture the terminal takes; 0: any

  int CellWidth() const;   // a guess of 10 when unknown
  int CellHeight() const;  // a guess of 20 when unknown
};

// Where a picture of the screen goes: its top-left cell and its size in pixels.
struct PixelPlacement {
  int column = 0, row = 0;  // 0-based
  int width = 0, height = 0;
  bool operator==(const PixelPlacement&) const = default;
};

// Scaled as the window scales (a whole number of times when that fits, at most 4 times, else
// shrunk keeping 4:3) into the text area, less the last row when the protocol would scroll after
// a picture that reaches it; centred to the nearest cell.
PixelPlacement PlacePixels(const TerminalSize& size, bool keep_last_row);

// Where the screen goes in block characters: as many cells as fit keeping 4:3 with the cells'
// own shape (at most 320 x 240: one screen pixel a quarter of a cell), centred.
struct CellPlacement {
  int column = 0, row = 0;
  int columns = 0, rows = 0;
  bool operator==(const CellPlacement&) const = default;
};
CellPlacement PlaceCells(const TerminalSize& size);

}  // namespace orv::host
