#pragma once
// What a PNG of the picture says besides its pixels: size, palette values, comment, position
// and aspect, as the library read them from the header.
#include <orvale/pi.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace orv::pi2png {

enum class PaletteValues {
  kFile,    // the stored bytes, a 4-bit palette widened (0xF0 becomes 0xFF)
  kStored,  // the stored bytes as they are
  kScreen,  // what the viewer's screen shows: 6-bit DAC values widened as the screen does
};

inline constexpr int kPaletteBytes = 48;  // 16 colours of red, green, blue
using Palette = std::array<u8, kPaletteBytes>;

// The position record and the aspect bytes.
struct HeaderFacts {
  u8 aspect_first = 0;  // as they stand in the file
  u8 aspect_second = 0;
  bool has_position = false;
  i16 position_x = 0;  // as the viewer takes them, signed
  i16 position_y = 0;
};

struct PictureInfo {
  int width = 0;
  int height = 0;
  Palette palette{};         // the library's: a 4-bit palette widened
  Palette stored_palette{};  // the file's bytes, or the default palette's
  HeaderFacts facts;
  std::string comment;  // Shift-JIS, as stored
};

PictureInfo PictureInfoOf(const pi_info& info);

// The 16 RGB triplets of the PNG's palette.
Palette PaletteFor(const PictureInfo& info, PaletteValues values);

// The comment as UTF-8 for a PNG text chunk, as the library gives it: CP932, undecodable bytes
// as U+FFFD, line ends as LF, other control characters as U+FFFD.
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
