/*
 * Copies what the library read from a Pi header into a value that owns its data, then derives from
 * it what a PNG states. PictureInfoOf comes first, and PaletteFor picks between the two palettes
 * it copied. CommentText and SquarePixelSize take plain values, so they work without a
 * PictureInfo.
 */
#include "pi2png/picture_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv::pi2png {
namespace {

// A 6-bit DAC value as the screen shows it in 8 bits.
u8 Widened(u8 six_bits) { return static_cast<u8>(six_bits << 2 | six_bits >> 4); }

// Rounded to the nearest whole number, halves up.
int RoundedRatio(int n, int numerator, int denominator) {
  // Adding half the divisor, with both sides doubled, keeps halves exact: 5 * 1/2 gives (10 + 2) /
  // 4 = 3. The product is 64-bit so that it can't overflow an int.
  return static_cast<int>((2 * std::int64_t{n} * numerator + denominator) / (2 * std::int64_t{denominator}));
}

}  // namespace

PictureInfo PictureInfoOf(const pi_info& info) {
  PictureInfo picture;
  picture.width = static_cast<int>(info.width);
  picture.height = static_cast<int>(info.height);
  std::memcpy(picture.palette.data(), info.palette, picture.palette.size());
  std::memcpy(picture.stored_palette.data(), info.stored_palette, picture.stored_palette.size());
  picture.facts = {.aspect_first = info.aspect[0], .aspect_second = info.aspect[1],
                   .has_position = info.has_position != 0, .position_x = static_cast<i16>(info.x),
                   .position_y = static_cast<i16>(info.y)};
  // Assigned by length, so zero bytes inside the comment survive.
  if (info.comment_size) picture.comment.assign(reinterpret_cast<const char*>(info.comment), info.comment_size);
  return picture;
}

Palette PaletteFor(const PictureInfo& info, PaletteValues values) {
  switch (values) {
    case PaletteValues::kStored:
      return info.stored_palette;
    case PaletteValues::kScreen: {
      Palette out = info.stored_palette;
      // The low two bits are dropped: 0xF0 becomes 0x3C, then 0xF3.
      for (u8& b : out) b = Widened(b >> 2);
      return out;
    }
    case PaletteValues::kFile:
      break;
  }
  return info.palette;
}

std::string CommentText(std::string_view sjis) {
  pi_info info{};
  info.comment = reinterpret_cast<const uint8_t*>(sjis.data());
  info.comment_size = sjis.size();
  // The first call only measures; the second also writes a terminator, hence the + 1.
  std::string text(pi_comment_utf8(&info, nullptr, 0), '\0');
  pi_comment_utf8(&info, text.data(), text.size() + 1);
  return text;
}

Size SquarePixelSize(int width, int height, u8 aspect_first, u8 aspect_second) {
  // A zero byte gives no ratio and would divide by zero below.
  if (aspect_first == 0 || aspect_second == 0 || aspect_first == aspect_second) return {width, height};
  // With aspect 3:2, 640x400 becomes 640x600; with 2:3, 960x400.
  if (aspect_first > aspect_second) return {width, RoundedRatio(height, aspect_first, aspect_second)};
  return {RoundedRatio(width, aspect_second, aspect_first), height};
}

}  // namespace orv::pi2png
