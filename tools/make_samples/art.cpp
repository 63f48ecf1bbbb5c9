/*
 * Computes the colours, noise and enlarged letters that the sample pictures are built from, one
 * point at a time. Ramp places a value between two palette indices and lets the Bayer threshold
 * choose one of them. Fbm adds up layers of Noise, which blends the Hash numbers of the four
 * surrounding whole points. Text goes through TextBitmap, then Bold if wanted, and ScaledCoverage
 * samples the result at the enlarged size. Nothing is remembered between calls.
 */
#include "make_samples/art.h"

#include <algorithm>

#include "platform/font.h"

namespace orv::tools::art {

Palette MakePalette(const std::array<u32, kPiColours>& rgb) {
  Palette p{};
  for (int i = 0; i < kPiColours; ++i) {
    p[3 * i] = static_cast<u8>(rgb[i] >> 16);
    p[3 * i + 1] = static_cast<u8>(rgb[i] >> 8);
    p[3 * i + 2] = static_cast<u8>(rgb[i]);
  }
  return p;
}

// Two rows, not four: the decoder's copies reach two lines up, so a dither that repeats every
// second line keeps an even stretch of sky cheap.
double Bayer(int x, int y) {
  static constexpr int kMatrix[2][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}};
  return (kMatrix[y & 1][x & 3] + 0.5) / 8.0;
}

// `ramp` must not be empty. With three entries and v = 0.7, `at` is 1.4, so entry 2 is taken where
// the threshold is below 0.4, on 3 of every 8 pixels, and entry 1 elsewhere.
u8 Ramp(const std::vector<u8>& ramp, double v, int x, int y) {
  const double at = Clamp01(v) * static_cast<double>(ramp.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  // At v = 1 there is no next entry to read; this also lets a ramp of one colour work.
  if (low + 1 >= ramp.size()) return ramp.back();
  return at - static_cast<double>(low) > Bayer(x, y) ? ramp[low + 1] : ramp[low];
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double Smoothstep(double edge0, double edge1, double v) {
  const double t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

double Hash(int x, int y, u32 seed) {
  // Unsigned arithmetic wraps by definition, so large or negative coordinates are fine.
  u32 h = static_cast<u32>(x) * 0x8DA6B343u ^ static_cast<u32>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / 16777216.0;
}

double Noise(double x, double y, u32 seed) {
  // floor, not a plain cast, keeps cells even below zero: -0.3 belongs to cell -1, not 0.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = Smoothstep(0, 1, x - fx), ty = Smoothstep(0, 1, y - fy);
  const double top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * tx;
  const double bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * tx;
  return top + (bottom - top) * ty;
}

double Fbm(double x, double y, int octaves, u32 seed) {
  double sum = 0, weight = 0.5, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * Noise(x, y, seed + static_cast<u32>(i));
    total += weight;
    x *= 2;
    y *= 2;
    weight *= 0.5;
  }
  // Dividing by the weights used keeps the sum in [0, 1]: three octaves weigh 0.5 + 0.25 + 0.125 =
  // 0.875. `octaves` must be at least 1.
  return sum / total;
}

Bitmap TextBitmap(std::string_view sjis) {
  std::vector<const u8*> glyphs;
  std::vector<int> widths;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto lead = static_cast<u8>(sjis[i]);
    // A lead byte that ends the string has no partner and is drawn as a half-width glyph.
    if (platform::font::IsLeadByte(lead) && i + 1 < sjis.size()) {
      glyphs.push_back(platform::font::FullWidth(static_cast<u16>(lead << 8 | static_cast<u8>(sjis[++i]))));
      widths.push_back(16);
    } else {
      glyphs.push_back(platform::font::HalfWidth(lead));
      widths.push_back(8);
    }
  }
  Bitmap b;
  for (int w : widths) b.width += w;
  b.height = platform::font::kGlyphHeight;
  b.bits.assign(static_cast<std::size_t>(b.width) * b.height, 0);
  int left = 0;
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const int bytes = widths[g] / 8;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < widths[g]; ++x)
        b.bits[static_cast<std::size_t>(y) * b.width + left + x] = (glyphs[g][y * bytes + x / 8] >> (7 - x % 8)) & 1;
    left += widths[g];
  }
  return b;
}

Bitmap Bold(const Bitmap& text) {
  // Reads `text` and writes the copy; in place, each new pixel would thicken the next and smear
  // the stroke across the row.
  Bitmap b = text;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (text.At(x - 1, y) > 0 || text.At(x, y - 1) > 0 || text.At(x - 1, y - 1) > 0)
        b.bits[static_cast<std::size_t>(y) * b.width + x] = 1;
  return b;
}

double ScaledCoverage(const Bitmap& text, double scale, int x, int y) {
  // Maps pixel centres to pixel centres: at scale 5, x = 2 gives gx = 0, the middle of the first
  // column.
  const double gx = (x + 0.5) / scale - 0.5, gy = (y + 0.5) / scale - 0.5;
  const double fx = std::floor(gx), fy = std::floor(gy);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = gx - fx, ty = gy - fy;
  const double top = text.At(ix, iy) * (1 - tx) + text.At(ix + 1, iy) * tx;
  const double bottom = text.At(ix, iy + 1) * (1 - tx) + text.At(ix + 1, iy + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

}  // namespace orv::tools::art
