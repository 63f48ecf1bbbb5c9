#pragma once
// What a PNG of the picture says besides its pixels: size, palette values, comment, position
// and aspect, as the header step left them.
#include <array>
#include <cstdint>
#include <string>

#include "pi/work_area.h"

namespace orv::pi2png {

enum class PaletteValues {
  kFile,    // the stored bytes, a 4-bit palette widened (0xF0 becomes 0xFF)
  kStored,  // the stored bytes as they are
  kScreen,  // what the viewer's screen shows: 6-bit DAC values widened as the screen does
};

struct PictureInfo {
  int width = 0;
  int height = 0;
  std::array<u8, pi::layout::kPaletteBytes> palette{};  // the WorkArea's: the file's or the default
  pi::HeaderFacts facts;
  std::string comment;  // Shift-JIS, as stored
};

PictureInfo ReadPictureInfo(platform::Machine& pc, const pi::WorkArea& wa);

// The 16 RGB triplets of the PNG's palette.
std::array<u8, pi::layout::kPaletteBytes> PaletteFor(const PictureInfo& info, PaletteValues values);

// The comment as UTF-8 for a PNG text chunk: CP932, undecodable bytes as U+FFFD, line ends
// as LF, other control characters as U+FFFD.
std::string CommentText(std::string_view sjis);

// The size of the picture with square pixels: the first aspect byte over the second is the
// pixel's height over its width; the side that grows is scaled, to the nearest whole pixel.
struct Size {
  int width;
  int height;
};
Size SquarePixelSize(int width, int height, u8 aspect_first, u8 aspect_second);

// Nearest neighbour: the source index of destination index i, `from` onto `to`.
inline int NearestSource(int i, int from, int to) {
  return static_cast<int>((2 * std::int64_t{i} + 1) * from / (2 * std::int64_t{to}));
}

}  // namespace orv::pi2png
