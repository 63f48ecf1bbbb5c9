#pragma once
// A 16-colour picture as the Pi writer takes it, with everything its file header can say.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace orv::tools {

inline constexpr int kPiColours = 16;
inline constexpr int kPiPaletteBytes = 48;  // 16 colours of red, green, blue
inline constexpr int kPiMaxSide = 0xFFFF;   // width and height are 16-bit fields

struct PiPicture {
  int width = 0;
  int height = 0;
  std::vector<u8> pixels;  // colour numbers 0-15, row after row, width * height of them
  std::optional<std::array<u8, kPiPaletteBytes>> palette;  // none: a palette-less file (mode bit 7)
  std::string comment;     // Shift-JIS bytes, written before the 1Ah that ends the comment
  std::string filler;      // bytes between the 1Ah and the 00h that ends the filler
  std::optional<std::pair<u16, u16>> position;  // written as a tag-1 extension record
  std::string extension;   // raw extension bytes after the position record
  u8 aspect[2] = {0, 0};
  u8 planes = 4;
  u8 mode = 0;             // mode bits besides bit 7, which follows `palette`
  std::array<char, 4> machine = {'O', 'R', 'V', 'L'};

  u8& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  u8 At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A picture of this size, every pixel `colour`, with no palette and no comment.
inline PiPicture FlatPicture(int width, int height, u8 colour = 0) {
  PiPicture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<std::size_t>(width) * height, colour);
  return p;
}

}  // namespace orv::tools
