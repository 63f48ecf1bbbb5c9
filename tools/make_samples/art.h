#pragma once
// Drawing helpers for the sample pictures: palettes, ordered dithering between the colours of
// a ramp, smooth noise, and text in the console font.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "pi_writer/pi_picture.h"

namespace orv::tools::art {

using Palette = std::array<u8, kPiPaletteBytes>;
// 16 colours given as 0xRRGGBB.
Palette MakePalette(const std::array<u32, kPiColours>& rgb);

// A threshold in [0, 1) from a 4x2 ordered-dither matrix.
double Bayer(int x, int y);

// The colour of a ramp (darkest first) at v in [0, 1], dithered between neighbouring entries.
u8 Ramp(const std::vector<u8>& ramp, double v, int x, int y);

double Clamp01(double v);
double Smoothstep(double edge0, double edge1, double v);

// Smooth noise in [0, 1], and the sum of `octaves` of it at doubling frequencies.
double Noise(double x, double y, u32 seed);
double Fbm(double x, double y, int octaves, u32 seed);

// A random number in [0, 1) for an integer point: the same point always gives the same number.
double Hash(int x, int y, u32 seed);

// The console font's glyph bits of a Shift-JIS string, as a bitmap 16 pixels high: one value
// 0 or 1 per pixel, row after row.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<u8> bits;
  double At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return bits[static_cast<std::size_t>(y) * width + x];
  }
};
Bitmap TextBitmap(std::string_view sjis);

// The same letters with every stroke one pixel thicker, right and down: big letters need it.
Bitmap Bold(const Bitmap& text);

// The bitmap enlarged `scale` times with bilinear smoothing, so that big letters have soft
// diagonals: coverage in [0, 1] at a pixel of the enlarged text.
double ScaledCoverage(const Bitmap& text, double scale, int x, int y);

}  // namespace orv::tools::art
