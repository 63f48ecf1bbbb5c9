// Down through the sea, taller than the screen: light from the surface, kelp, bubbles and two
// jellyfish over the sand.
#include <cmath>
#include <optional>

#include "make_samples/art.h"
#include "make_samples/sample.h"

namespace orv::tools {
namespace {

using namespace art;

// The height exceeds a 480-row screen, and the depth scale in WaterLevel divides by it.
constexpr int kWidth = 640, kHeight = 1000;

// The values are palette indices, so this order must match the list in Draw. The nine sea colours
// come first, light to dark, because BubbleAt lightens the water by subtracting one.
enum Colour : u8 {
  kShallows, kLagoon, kCyan, kSea, kBlue, kDeep, kDeeper, kNight, kAbyss,
  kKelpLit, kKelp, kSand, kRock, kJelly, kFoam, kJellyCore
};
const std::vector<u8> kWater = {kShallows, kLagoon, kCyan, kSea, kBlue, kDeep, kDeeper, kNight, kAbyss};

double SeabedTop(int x) { return 948 + 12 * std::sin(x / 85.0) + 16 * Fbm(x / 40.0, 2, 3, 61); }

double WaterLevel(int x, int y) {
  // The exponent below 1 darkens the upper water sooner: at y = 500 the level is about 0.555
  // instead of 0.5.
  double v = std::pow(y / double(kHeight), 0.85);
  // Slanting shafts of light that fade with depth.
  const double shaft = Smoothstep(0.55, 0.75, Noise((x + y * 0.4) / 38.0, 0.5, 17));
  // Lowering the level moves towards the light end of kWater. The shaft depends only on x + 0.4 *
  // y, so it leans left going down, and its effect is gone from y = 650 on.
  v -= 0.09 * shaft * (1 - Smoothstep(0, 650, y));
  return v;
}

struct Bubble {
  double x, y, r;
};

// Bubbles rise in three trails from the seabed.
std::vector<Bubble> Bubbles() {
  std::vector<Bubble> bubbles;
  constexpr double kTrails[] = {112, 470, 560};
  for (int trail = 0; trail < 3; ++trail) {
    for (int i = 0; i < 14; ++i) {
      // Steps of 62 take a trail from y = 900 at i = 0 up to 94 at i = 13, before the hash shifts
      // each bubble.
      const double y = 900 - i * 62 - 20 * Hash(trail, i, 3);
      bubbles.push_back({kTrails[trail] + 14 * std::sin(y / 45.0 + trail), y, 2.5 + 5 * Hash(trail, i, 4)});
    }
  }
  return bubbles;
}

// Gives nothing where no bubble covers the pixel; where bubbles overlap, the earliest in the list
// wins.
std::optional<u8> BubbleAt(const std::vector<Bubble>& bubbles, int x, int y, u8 water) {
  for (const Bubble& b : bubbles) {
    const double d = std::hypot(x - b.x, y - b.y);
    if (d > b.r) continue;
    // The highlight is a small disc set up and left of the centre. It is tested before the rim and
    // the tinted inside, which would otherwise claim its pixels.
    if (std::hypot(x - (b.x - b.r / 3), y - (b.y - b.r / 3)) < b.r / 3.5) return kFoam;
    if (d > b.r - 1.3) return kFoam;
    // One index lower is one shade lighter. kShallows is 0, so subtracting there would wrap the u8
    // to 255, past the sixteen colours.
    return water > kShallows ? static_cast<u8>(water - 1) : water;
  }
  return std::nullopt;
}

// A strand of kelp: a wavy stalk growing up from the seabed, lit on its left edge.
std::optional<u8> KelpAt(int x, int y) {
  constexpr double kRoots[] = {60, 150, 250, 395, 520, 600};
  constexpr double kTops[] = {560, 700, 610, 760, 520, 680};
  for (int i = 0; i < 6; ++i) {
    if (y < kTops[i]) continue;
    // Height above the bed at the root, in units of 400 pixels. It scales the sway below, so the
    // root stays put while the top swings widest.
    const double up = (SeabedTop(static_cast<int>(kRoots[i])) - y) / 400;
    const double cx = kRoots[i] + 26 * std::sin(y / 55.0 + i * 1.7) * up;
    // The stalk is about 5 pixels to each side, with ripples and leaf-like swellings, and tapers
    // to a point over the 50 rows below its top.
    const double half = (5 + 2 * std::sin(y / 9.0 + i) + 3 * Smoothstep(0.2, 0, std::abs(std::sin(y / 37.0 + i)))) *
                        Smoothstep(kTops[i], kTops[i] + 50, y);
    const double dx = x - cx;
    if (std::abs(dx) > half) continue;
    // The lit edge is 2 pixels wide, so near the tip, where half is under 1, the whole stalk is
    // lit.
    return dx < -half + 2 ? kKelpLit : kKelp;
  }
  return std::nullopt;
}

struct Jellyfish {
  double x, y, r;
};
constexpr Jellyfish kJellies[] = {{410, 600, 40}, {170, 390, 24}};

std::optional<u8> JellyAt(int x, int y) {
  for (const Jellyfish& j : kJellies) {
    const double dx = (x - j.x) / j.r, dy = (y - j.y) / (j.r * 0.8);
    // Keeps the dome and a thin slice under its centre: with r = 40, dy = 0.15 is 4.8 pixels down.
    if (dy <= 0.15 && dx * dx + dy * dy < 1) {
      const double rim = std::sqrt(dx * dx + dy * dy);
      if (rim > 0.86 || dy > 0.05) return kJelly;
      // The pale core shows where the Bayer value is under 0.3 + 0.4 * rim, so it grows denser
      // from the centre (0.30) to the rim (about 0.64).
      return 0.55 + 0.4 * rim > Bayer(x, y) + 0.25 ? kJellyCore : kJelly;
    }
    // Tentacles: thin wavy lines below the bell.
    const double below = y - j.y;
    if (below > 0 && below < j.r * 3.2) {
      for (int t = -3; t <= 3; ++t) {
        // Seven tentacles hang r / 4 apart, and their swing grows with depth from nothing at the
        // bell.
        const double tx = j.x + t * j.r / 4 + 5 * std::sin(below / 11.0 + t) * below / (j.r * 2);
        // The bar climbs from 0 to about 0.89 at the lowest end, so the lines lose more and more
        // pixels as they hang.
        if (std::abs(x - tx) < 0.9 && Hash(x, y, 12) > below / (j.r * 3.6)) return kJelly;
      }
    }
    // A faint glow around the bell.
    const double glow = std::hypot(x - j.x, (y - j.y) * 1.2);
    if (glow < j.r * 1.6 && glow > j.r && (glow - j.r) / (j.r * 0.6) < Bayer(x, y) * 0.5) return kDeep;
  }
  return std::nullopt;
}

u8 Seabed(int x, int y) {
  const double depth = y - SeabedTop(x);
  const double grain = Noise(x / 4.0, y / 2.5, 70);
  if (depth < 3) return kRock;
  // The level falls with depth, which brings the darker rock back into the sand further down.
  return Ramp({kRock, kSand}, 0.35 + 0.5 * grain - depth / 120, x, y);
}

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  const std::vector<Bubble> bubbles = Bubbles();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      u8 water = Ramp(kWater, WaterLevel(x, y), x, y);
      if (y < 14 + 4 * std::sin(x / 23.0) + 3 * std::sin(x / 7.0 + 1)) water = y % 3 == 0 ? kFoam : kShallows;
      u8 c = water;
      // The tests run from front to back: the seabed hides everything, then jellyfish, kelp and
      // bubbles. The water is worked out first because a bubble tints it.
      if (y >= SeabedTop(x)) {
        c = Seabed(x, y);
      } else if (auto jelly = JellyAt(x, y)) {
        c = *jelly;
      } else if (auto kelp = KelpAt(x, y)) {
        c = *kelp;
      } else if (auto bubble = BubbleAt(bubbles, x, y, water)) {
        c = *bubble;
      }
      p.At(x, y) = c;
    }
  }
  p.palette = MakePalette({0xA6ECF4, 0x60CCE2, 0x30A0CA, 0x1C78AA, 0x115686, 0x0A3864, 0x062142, 0x030D20,
                           0x01050C, 0x3C9A58, 0x176236, 0xD0BC8C, 0x806A50, 0xF090C8, 0xF4FCFF, 0xFFE2F4});
  return p;
}

}  // namespace

Sample Deepsea() {
  Sample s{"deepsea", Draw(), {}};
  s.picture.comment = "深海へ / Into the deep sea (640x1000)";
  // WriteDocument rejects a line longer than 78 bytes in Shift-JIS, and that fails the sample.
  s.document = {
      "深海へ (deepsea.pi)",
      "",
      "640×1000、16色。画面より縦に長い絵です。",
      "表示は絵のいちばん下、海の底から始まります。",
      "↑ キーで水面まで上っていけます。↓ でまた底へ。",
      "",
      "海の色は九段階。水面の近くは明るい水色、底は黒に近い紺です。",
      "水面から斜めに差しこむ光の帯は、深くなるほど消えていきます。",
      "",
      "海底の砂から昆布がゆらゆらと伸び、泡が三すじ立ちのぼります。",
      "途中に大小二匹のクラゲが浮かんでいます。",
      "",
      "■ 16色の使い方",
      "  海の九色、昆布の二色、砂と岩の二色、クラゲの二色、泡の白。",
      "  泡の中は、まわりの海より一段明るい色で塗ってあります。",
      "",
      "■ 縦に長い絵の読みこみ",
      "  読みこみのあいだ、絵が画面の下の端まで来ると、",
      "  画面はそのまま上へ送られていきます。",
      "  読み終わったときに見えているのは、絵のいちばん下の部分です。",
      "",
      "Taller than the screen: it opens at the sea floor; Up climbs to the surface.",
  };
  return s;
}

}  // namespace orv::tools
