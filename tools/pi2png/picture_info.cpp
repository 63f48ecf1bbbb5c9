/*
 * Collects what a PNG says besides its pixels and puts it into the form the PNG needs.
 * ReadPictureInfo copies the size, palette, header facts and comment out of the decoder's work
 * area once the header step has filled it. PaletteFor, CommentText and SquarePixelSize then
 * compute from such values alone and keep no state.
 */
#include "pi2png/picture_info.h"

#include <algorithm>
#include <cmath>

#include "platform/sjis.h"

namespace orv::pi2png {
namespace {

constexpr u8 kLowNibble = 0x0F;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsFourBitPalette(const std::array<u8, pi::layout::kPaletteBytes>& palette) {
  return std::all_of(palette.begin(), palette.end(), [](u8 b) { return (b & kLowNibble) == 0; });
}

// A 6-bit DAC value as the screen shows it in 8 bits.
u8 Widened(u8 six_bits) { return static_cast<u8>(six_bits << 2 | six_bits >> 4); }

// Rounded to the nearest whole number, halves up.
int RoundedRatio(int n, int numerator, int denominator) {
  // Adds a half before dividing, all in 64-bit integers: 3 * 1 / 2 becomes (6 + 2) / 4 = 2.
  return static_cast<int>((2 * std::int64_t{n} * numerator + denominator) / (2 * std::int64_t{denominator}));
}

}  // namespace

PictureInfo ReadPictureInfo(platform::Machine& pc, const pi::WorkArea& wa) {
  PictureInfo info;
  info.width = wa.Word(pi::param::kImageWidth);
  info.height = wa.Word(pi::param::kImageHeight);
  std::copy_n(wa.At(pi::layout::kPalette), info.palette.size(), info.palette.begin());
  info.facts = pi::DecoderOf(pc).header;
  // Without this test an end before the start would give a wrong length; such a comment stays
  // empty.
  if (info.facts.comment_end > info.facts.comment_start)
    info.comment.assign(reinterpret_cast<const char*>(wa.At(info.facts.comment_start)),
                        info.facts.comment_end - info.facts.comment_start);
  return info;
}

std::array<u8, pi::layout::kPaletteBytes> PaletteFor(const PictureInfo& info, PaletteValues values) {
  std::array<u8, pi::layout::kPaletteBytes> out = info.palette;
  if (values == PaletteValues::kScreen) {
    // Drops to 6 bits and back: 0xF0 becomes 0x3C, then 0xF3, where kFile gives 0xFF.
    for (u8& b : out) b = Widened(b >> 2);
  } else if (values == PaletteValues::kFile && IsFourBitPalette(info.palette)) {
    // The low nibble is known to be zero, so the OR copies the high one: 0xA0 becomes 0xAA.
    for (u8& b : out) b = static_cast<u8>(b | b >> 4);
  }
  return out;
}

std::string CommentText(std::string_view sjis) {
  const std::string utf8 = platform::sjis::ToUtf8(sjis);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const u8 c = static_cast<u8>(utf8[i]);
    if (c == '\r') {
      out.push_back('\n');
      // CR LF makes one line end, and a lone CR makes one too.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.append(kReplacement);
    }
  }
  return out;
}

Size SquarePixelSize(int width, int height, u8 aspect_first, u8 aspect_second) {
  // A zero byte gives no usable ratio and could not be divided by.
  if (aspect_first == 0 || aspect_second == 0 || aspect_first == aspect_second) return {width, height};
  // At 2:1, 640x200 becomes 640x400; at 1:2 the line below makes it 1280x200.
  if (aspect_first > aspect_second) return {width, RoundedRatio(height, aspect_first, aspect_second)};
  return {RoundedRatio(width, aspect_second, aspect_first), height};
}

}  // namespace orv::pi2png
