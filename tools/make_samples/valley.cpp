// Sunset over a valley of ridges, wider than the screen: the arrow keys pan across it.
#include <cmath>

#include "make_samples/art.h"
#include "make_samples/sample.h"

namespace orv::tools {
namespace {

using namespace art;

constexpr int kWidth = 1000, kHeight = 600;
constexpr int kHorizon = 420;
constexpr double kSunX = 690, kSunY = 392, kSunRadius = 40, kGlow = 90;

// These are palette indices in the order of the list in Draw; together they use all sixteen.
enum Colour : u8 {
  kIndigo, kViolet, kPlum, kRose, kCoral, kOrange, kGold, kSun,
  kRidge1, kRidge2, kRidge3, kRidge4, kGround, kPine, kCloudLit, kCloudShade
};
const std::vector<u8> kSky = {kIndigo, kViolet, kPlum, kRose, kCoral, kOrange, kGold};
constexpr u8 kRidges[] = {kRidge1, kRidge2, kRidge3, kRidge4};

u8 Sky(int x, int y) {
  const double d = std::hypot(x - kSunX, y - kSunY);
  if (d < kSunRadius) return kSun;
  // The glow falls with the square of the distance, from 0.22 at the sun's edge to 0 at 130 pixels
  // from its centre; halfway, at 85, it is 0.055.
  const double glow = d < kSunRadius + kGlow ? 0.22 * std::pow(1 - (d - kSunRadius) / kGlow, 2) : 0;
  const double v = std::pow(y / double(kHorizon), 1.2) + glow;
  // Long thin clouds, lit from below near the sun.
  if (y > 120 && y < 360) {
    // Dividing x by 260 but y by 11 stretches the noise into long streaks. The two fades keep the
    // band from ending in a hard edge at rows 120 and 360.
    const double cloud = Fbm(x / 260.0, y / 11.0, 4, 31) * Smoothstep(120, 200, y) * (1 - Smoothstep(300, 360, y));
    // The bar for the lit colour rises from 0.55 near the sun to 0.63 far from it, plus a little
    // dither, so distant clouds are mostly shaded.
    if (cloud > 0.5) return cloud > 0.55 + 0.04 * Bayer(x, y) + 0.08 * Smoothstep(200, 650, d) ? kCloudLit : kCloudShade;
  }
  return Ramp(kSky, v, x, y);
}

// Layer 3 is the nearest ridge. The noise lifts the crest above its base row, and a smaller y is
// higher up.
double RidgeTop(int layer, int x) {
  static constexpr double kBase[] = {432, 468, 512, 556};
  static constexpr double kHeightOf[] = {110, 95, 80, 55};
  static constexpr double kScale[] = {260, 200, 150, 110};
  return kBase[layer] - kHeightOf[layer] * Fbm(x / kScale[layer], layer * 3.7, 5, 50 + static_cast<u32>(layer));
}

// Pines along the nearest ridge: narrow triangles of different heights.
bool Pine(int x, int y) {
  constexpr int kSpacing = 23;
  // A tree can reach over the edge of its slot, so the neighbours are tried too: x = 100 lies in
  // slot 4 and tests 3 to 5.
  for (int slot = x / kSpacing - 1; slot <= x / kSpacing + 1; ++slot) {
    if (Hash(slot, 0, 77) < 0.35) continue;
    const double cx = slot * kSpacing + kSpacing * Hash(slot, 1, 77);
    // The base is taken at the tree's own centre, so it is the same for all its pixels, and lies 6
    // rows into the ridge so that no gap shows.
    const double base = RidgeTop(3, static_cast<int>(cx)) + 6;
    const double height = 40 + 60 * Hash(slot, 2, 77);
    const double t = (y - (base - height)) / height;  // 0 at the tip, 1 at the base
    if (t < 0 || t > 1.15) continue;
    // Past t = 1 comes a short trunk of 1.5 pixels to each side. Above it the sine gives about
    // four tiers of branches.
    const double half = t > 1 ? 1.5 : 1 + 0.28 * height * t * (0.8 + 0.2 * std::sin(t * 26));
    if (std::abs(x - cx) < half) return true;
  }
  return false;
}

u8 Pixel(int x, int y) {
  if (Pine(x, y)) return kPine;
  if (y > 578 - 10 * Fbm(x / 60.0, 1, 3, 90)) return kGround;
  // Goes from the nearest ridge to the farthest, so the first one that reaches up to this pixel
  // hides those behind it.
  for (int layer = 3; layer >= 0; --layer) {
    if (y < RidgeTop(layer, x)) continue;
    // Haze: the far ridges mix with the colour behind them near their tops.
    const double haze = layer == 0 ? 1 - Smoothstep(0, 30, y - RidgeTop(0, x)) : 0;
    return haze > Bayer(x, y) + 0.2 ? u8{kCoral} : kRidges[layer];
  }
  return Sky(x, y);
}

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = Pixel(x, y);
  p.palette = MakePalette({0x1C1244, 0x3A1E5E, 0x682C70, 0xA63E64, 0xDE664E, 0xF6A04A, 0xFFD67A, 0xFFF8DA,
                           0xB0648C, 0x844870, 0x5A3058, 0x3A1E40, 0x1A0E22, 0x0A0610, 0xFFC8A0, 0xB87088});
  return p;
}

}  // namespace

// Each call draws the whole picture anew.
Sample Valley() {
  Sample s{"valley", Draw(), {}};
  s.picture.comment = "夕暮れの谷 / Valley at sunset (1000x600)";
  s.document = {
      "夕暮れの谷 (valley.pi)",
      "",
      "1000×600、16色。画面より横にも縦にも大きい絵です。",
      "表示は絵の右下の隅から始まります。",
      "← で左へ 352 ドット、↑ で上へ 120 ドットまで動かせます。",
      "",
      "空は藍色から金色へ七色。太陽のまわりだけ少し明るくしてあります。",
      "細長い雲は、太陽に近いものほど下から照らされて明るく見えます。",
      "",
      "山並みは四重。遠い尾根ほど色が淡く、いちばん遠い尾根の頂は",
      "夕焼けの色にかすんでいます。手前の尾根には松が並びます。",
      "",
      "■ 16色の使い方",
      "  空に七色、太陽に一色、雲に二色、四重の尾根に四色、",
      "  地面と松の影に二色。残りはありません。",
      "",
      "■ 動かし方",
      "  ← を押し続けると太陽が画面の右へ流れていき、",
      "  左の端の尾根が見えてきます。↑ で空の高いところへ上ります。",
      "  B を押すと、一つ前の絵をもう一度表示します。",
      "",
      "Wider and taller than the screen: it opens at the bottom right corner.",
  };
  return s;
}

}  // namespace orv::tools
