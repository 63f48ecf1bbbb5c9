// Seigaiha, the pattern of overlapping waves, shading from indigo to the colours of dawn.
#include <cmath>

#include "make_samples/art.h"
#include "make_samples/sample.h"

namespace orv::tools {
namespace {

using namespace art;

constexpr int kWidth = 640, kHeight = 480;
constexpr double kRadius = 40;
constexpr double kBand = 5;  // width of one ring of a wave
constexpr int kRings = 8;

// Two palettes of seven shades each: the waves' dark rings and their light rings, from the top
// of the picture (indigo) down to the bottom (rose), with one colour for the thin outlines.
const std::vector<u8> kDark = {0, 1, 2, 3, 4, 5, 6};
const std::vector<u8> kLight = {7, 8, 9, 10, 11, 12, 13};
constexpr u8 kOutline = 14;
constexpr u8 kHighlight = 15;

// Waves are drawn row after row from the top; each row lies over the one above it, and every
// second row is shifted by half a wave. The wave that shows at a pixel is the lowest one that
// covers it.
u8 Wave(int x, int y) {
  const double spacing = kRadius;
  const int row_below = static_cast<int>(std::floor(y / (spacing / 2))) + 2;
  for (int row = row_below; row >= row_below - 4; --row) {
    const double cy = row * spacing / 2;
    const double shift = (row & 1) ? kRadius : 0;
    const double cx = std::round((x - shift) / (2 * kRadius)) * 2 * kRadius + shift;
    const double d = std::hypot(x - cx, y - cy);
    if (d >= kRadius || y > cy) continue;
    // Each wave takes one shade, by its height in the picture and a slow swell across it.
    const double depth = Clamp01((cy + 30 * std::sin(cx / 130.0)) / kHeight);
    const auto shade = static_cast<std::size_t>(std::lround(depth * (kDark.size() - 1)));
    const int ring = static_cast<int>(d / kBand);
    if (d > kRadius - 1.6) return kOutline;
    if (ring == 0) return kLight[shade];
    const bool light = ring % 2 == 0;
    if (light && ring == kRings - 2 && std::fmod(d, kBand) > kBand - 1.2) return kHighlight;
    return light ? kLight[shade] : kDark[shade];
  }
  return kOutline;
}

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = Wave(x, y);
  p.palette = MakePalette({0x101A48, 0x1A2A66, 0x283C80, 0x3C4E92, 0x5A5A9A, 0x7A5E96, 0x9A6088,
                           0xB8C8EC, 0xC4D4F0, 0xD2DCF2, 0xE2E0F0, 0xF0DCE6, 0xF8D4D8, 0xFCC8C4,
                           0x0A0E28, 0xFFFFFF});
  return p;
}

}  // namespace

Sample Seigaiha() {
  Sample s{"seigaiha", Draw(), {}};
  s.picture.comment = "青海波 / Seigaiha waves";
  s.document = {
      "青海波 (seigaiha.pi)",
      "",
      "640×480、16色。扇のような半円の波を、うろこのように重ねた",
      "昔からの文様、青海波です。",
      "",
      "波は上の段から順に描き、下の段が上の段に重なります。",
      "一段おきに半分ずつ横にずらしてあります。",
      "一つの波は八本の輪でできていて、濃い色と淡い色が交互に並びます。",
      "",
      "色は上が藍色、下へ行くほど明け方の薄紅色に変わります。",
      "一つの波は一色で塗り、ゆるやかなうねりに沿って色を選んでいます。",
      "",
      "Seigaiha, the traditional pattern of overlapping waves.",
  };
  return s;
}

}  // namespace orv::tools
