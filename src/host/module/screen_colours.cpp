#include "host/module/screen_colours.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orv::host {
namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
constexpr int kBytesPerPixel = 3;
constexpr int kMostColours = 16;

u32 Pack(const u8* p) { return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2]; }

// The graphics screen read as the adapter reads it, colour numbers straight from the planes:
// screen line n shows the 80 bytes of each plane from (start + 80 n) mod 65,536, bit 7 leftmost,
// plane p giving bit p of the colour number.
void CaptureGraphics(const platform::Vga& vga, u8* out) {
  // Each byte of a plane spread over eight pixels, bit 7 first: OR-ed together, shifted by the
  // plane's number, they give eight colour numbers at once.
  static const std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b)
      for (int bit = 0; bit < 8; ++bit)
        if (b & (0x80 >> bit)) table[b] |= std::uint64_t{1} << (8 * bit);
    return table;
  }();
  const u16 start = vga.StartAddress();
  for (int line = 0; line < kHeight; ++line) {
    const u16 line_start = static_cast<u16>(start + platform::kBytesPerLine * line);
    for (int b = 0; b < platform::kBytesPerLine; ++b, out += 8) {
      const u16 at = static_cast<u16>(line_start + b);
      const std::uint64_t eight = kSpread[vga.Plane(0)[at]] | kSpread[vga.Plane(1)[at]] << 1 | kSpread[vga.Plane(2)[at]] << 2 |
                                  kSpread[vga.Plane(3)[at]] << 3;
      std::memcpy(out, &eight, sizeof eight);
    }
  }
}

}  // namespace

int ScreenColours::Capture(const platform::Vga& vga, u8* numbers, std::array<u8, 3>* palette) {
  if (vga.Mode() == platform::mode::kGraphics640x480 && !vga.Blanked()) {
    CaptureGraphics(vga, numbers);
    for (int c = 0; c < kMostColours; ++c) palette[c] = vga.Colour(static_cast<u8>(c));
    return kMostColours;
  }
  return CaptureRendered(vga, numbers, palette);
}

// The text screen (and a blank one) as the adapter renders it, its colours found back.
int ScreenColours::CaptureRendered(const platform::Vga& vga, u8* numbers, std::array<u8, 3>* palette) {
  rgb_.resize(static_cast<std::size_t>(kWidth) * kHeight * kBytesPerPixel);
  vga.Render(rgb_.data());
  // The screen shows at most 16 colours: the colour of a pixel is found among those seen so
  // far, starting with the last one, which is nearly always it.
  std::array<u32, kMostColours> packed{};
  int count = 0, last = 0;
  const u8* p = rgb_.data();
  for (u8* index = numbers; index != numbers + static_cast<std::size_t>(kWidth) * kHeight; ++index) {
    const u32 colour = Pack(p);
    if (count == 0 || packed[last] != colour) {
      int i = 0;
      while (i < count && packed[i] != colour) ++i;
      if (i == count && count < kMostColours) {
        packed[count] = colour;
        palette[count++] = {p[0], p[1], p[2]};
      }
      last = std::min(i, count - 1);
    }
    *index = static_cast<u8>(last);
    p += kBytesPerPixel;
  }
  return count;
}

}  // namespace orv::host
