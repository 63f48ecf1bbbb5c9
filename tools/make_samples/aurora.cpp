// Northern lights over a mountain lake.
#include <cmath>

#include "make_samples/art.h"
#include "make_samples/sample.h"

namespace orv::tools {
namespace {

using namespace art;

constexpr int kWidth = 640, kHeight = 400;
constexpr int kWaterLine = 304;

// Indices into the palette set in Draw() and into kInWater, so all three lists must keep the same
// order.
enum Colour : u8 {
  kNight, kNavy, kBlue, kDusk, kHorizon, kTeal, kDeepGreen, kGreen, kMint, kGlow,
  kPurple, kViolet, kRock, kSlate, kSnow, kStar
};
const std::vector<u8> kSky = {kNight, kNavy, kBlue, kDusk, kHorizon};
// What each colour looks like mirrored in the dark water.
constexpr u8 kInWater[kPiColours] = {kNight, kNight, kNavy, kBlue, kDusk, kNight, kTeal, kDeepGreen,
                                     kGreen, kMint, kNavy, kPurple, kRock, kRock, kSlate, kSnow};

double CurtainEdge(int x) {
  // Stays between rows 56 and 244: 150, give or take 42, 22 and 30.
  return 150 + 42 * std::sin(x / 105.0 + 0.6) + 22 * std::sin(x / 41.0 + 1.3) + (Fbm(x / 90.0, 0.5, 3, 11) - 0.5) * 60;
}

u8 Sky(int x, int y) {
  const u8 sky = Ramp(kSky, std::pow(y / double(kWaterLine), 1.3), x, y);
  const double above = CurtainEdge(x) - y;
  // Brightest at the edge. Upwards it fades slowly, to about 0.61 after 35 rows, and is gone by
  // 150; downwards it drops to about 0.14 within 12.
  const double fall = above >= 0 ? std::exp(-above / 70) * (1 - Smoothstep(70, 150, above)) : std::exp(above / 6);
  // x varies far faster than y here, which stretches the noise into upright streaks.
  const double rays = 0.35 + 0.65 * Noise(x / 4.5, y / 140.0, 21);
  const double strength = Smoothstep(0.25, 0.65, Fbm(x / 210.0, 3.0, 3, 5));
  const double light = fall * rays * strength;
  if (light < 0.06) {
    // One number serves both tests, so 0.12% of these points become kStar and a further 0.18%
    // kSnow.
    const double star = Hash(x, y, 99);
    if (y < 260 && star < 0.0012) return kStar;
    if (y < 260 && star < 0.0030) return kSnow;
    return sky;
  }
  // Both ramps begin with the sky's own colour, so weak light melts into it without a border.
  if (above > 70 + 30 * Noise(x / 60.0, 0, 8)) return Ramp({sky, kPurple, kViolet}, light * 1.4, x, y);
  return Ramp({sky, kTeal, kDeepGreen, kGreen, kMint, kGlow}, light, x, y);
}

// Two ridges: a far one with snow on its peaks and a near, dark one.
u8 Mountains(int x, int y, u8 behind) {
  // Folds the noise into crests: 0.5 gives 1, while 0 and 1 both give 0.
  const double peaks = 1 - std::abs(2 * Fbm(x / 150.0, 2.0, 2, 7) - 1);
  const double far = 292 - 85 * peaks * peaks - 14 * Fbm(x / 25.0, 4.0, 3, 9);
  // Lies between rows 286 and 300, so the land is solid kRock from row 300 down to the water.
  const double near = 300 - 14 * Fbm(x / 70.0, 9.0, 4, 3);
  if (y >= near) return kRock;
  if (y < far) return behind;
  const double depth = y - far;
  // Only crests above row 250 carry snow, and higher ones more: a peak at row 200 gets 15 rows,
  // plus up to 3 of noise.
  if (far < 250 && depth < (250 - far) * 0.3 + 3 * Noise(x / 3.0, y / 3.0, 4)) return kSnow;
  return Ramp({kSlate, kRock}, depth / 40 + 0.3 * Noise(x / 9.0, y / 9.0, 6), x, y);
}

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  for (int y = 0; y < kWaterLine; ++y)
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = Mountains(x, y, Sky(x, y));
  // Runs after the land is finished, because the water reads its colours back from those rows.
  for (int y = kWaterLine; y < kHeight; ++y) {
    const int depth = y - kWaterLine;
    // Row 304 mirrors 303 and row 399 mirrors 208.
    const int mirror = std::max(0, kWaterLine - 1 - depth);
    for (int x = 0; x < kWidth; ++x) {
      // The sideways shift grows towards the viewer, from 2.5 pixels at the shore to about 8 at
      // the bottom row.
      const int ripple = static_cast<int>(std::lround(2.5 * std::sin(y * 0.8 + x * 0.015) * (1 + depth / 40.0)));
      const int from = std::clamp(x + ripple, 0, kWidth - 1);
      u8 c = kInWater[p.At(from, mirror)];
      // Picks about 4% of the 24-pixel stretches in a row and darkens every third pixel there by a
      // second step through kInWater.
      if (Hash(x / 24, y, 5) < 0.04 && (x + y) % 3 == 0) c = kInWater[c];
      p.At(x, y) = c;
    }
  }
  p.palette = MakePalette({0x050814, 0x0B1532, 0x13244C, 0x1D3762, 0x2C4D78, 0x0F3D3C, 0x18704F, 0x2FAE6B,
                           0x74E6A4, 0xD2FFE6, 0x4A2C6C, 0x9050A0, 0x03050B, 0x1C2436, 0x8F9DBA, 0xFFFFFF});
  return p;
}

}  // namespace

Sample Aurora() {
  Sample s{"aurora", Draw(), {}};
  s.picture.comment = "極光の湖 / Aurora over the lake";
  // The size and colour counts are written out by hand, so they have to follow changes to the
  // constants and the enum.
  s.document = {
      "極光の湖 (aurora.pi)",
      "",
      "640×400、16色。北の空にかかるオーロラと、それを映す山の湖。",
      "",
      "空は上から下へ、濃紺から地平線の青へ五色で移ります。",
      "色と色のあいだは 4×4 の組織的ディザで埋めてあります。",
      "",
      "オーロラの幕は、下の縁がいちばん明るく、上へ行くほど薄れます。",
      "縦に走る光の筋は、横方向にだけ細かいノイズで作りました。",
      "幕の高いところは紫に変わります。",
      "",
      "奥の山の峰には雪、手前の尾根は黒い影です。",
      "湖面は上の景色を逆さに映し、さざ波で少しずつ横にずらしています。",
      "",
      "",
      "■ 16色の使い方",
      "  空の五色、オーロラの緑五色、紫二色、山の黒と灰色、雪、星の白。",
      "  湖の色は、景色の色をそれぞれ一段暗い色に置きかえたものです。",
      "",
      "■ 見どころ",
      "  オーロラの下の縁に沿って、光の強いところが点々と並んでいます。",
      "  星は空の上のほうにだけ、白と青白の二色でまいてあります。",
      "",
      "The sky, the curtains of light, the mountains and their reflection are",
      "all drawn by a small program of ours (tools/make_samples); no photograph",
      "or other picture was used.",
  };
  return s;
}

}  // namespace orv::tools
