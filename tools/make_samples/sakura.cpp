// A small cherry-blossom crest that asks, with a position record, to be shown mid-screen.
#include <cmath>
#include <numbers>

#include "make_samples/art.h"
#include "make_samples/sample.h"

namespace orv::tools {
namespace {

using namespace art;

constexpr int kWidth = 192, kHeight = 144;
constexpr u16 kScreenX = (640 - kWidth) / 2, kScreenY = (480 - kHeight) / 2;
constexpr double kCx = kWidth / 2.0, kCy = kHeight / 2.0;
constexpr double kCrest = 64;       // outer radius of the white ring
constexpr double kRing = 6;         // its width
constexpr double kPetalReach = 52;  // from the centre to a petal's tip

enum Colour : u8 {
  kNight, kPlum, kWine, kPetalLight, kPetalPale, kPetal, kPetalDeep, kOutline,
  kStamen, kStamenDark, kRingWhite, kRingShade
};

// Angle from the nearest petal's axis (petals at 72 degrees, one pointing up), and distance.
void Polar(double x, double y, double& off_axis, double& distance) {
  const double angle = std::atan2(y, x) + std::numbers::pi / 2;
  const double step = 2 * std::numbers::pi / 5;
  off_axis = std::remainder(angle, step);
  distance = std::hypot(x, y);
}

// A petal is a disc along its axis, with a small notch bitten from its tip.
double PetalDepth(double off_axis, double distance) {
  const double along = distance * std::cos(off_axis), across = distance * std::sin(off_axis);
  const double centre = kPetalReach * 0.55, radius = kPetalReach * 0.45;
  const double inside = radius - std::hypot(along - centre, across);
  const double notch = std::hypot(along - kPetalReach - 2, across) - 9;
  return std::min(inside, notch);
}

u8 Flower(int x, int y, u8 behind) {
  double off_axis, distance;
  Polar(x - kCx + 0.5, y - kCy + 0.5, off_axis, distance);
  const double depth = PetalDepth(off_axis, distance);
  if (depth < 0) return behind;
  if (depth < 1.5) return kOutline;
  // Stamens: a ring of dots on short lines around the centre.
  if (distance < 15) {
    const double ray = std::abs(std::remainder(std::atan2(y - kCy, x - kCx), 2 * std::numbers::pi / 10));
    if (distance > 9 && distance < 13 && ray < 0.22) return kStamen;
    if (distance < 10 && ray < 0.08) return kStamenDark;
    if (distance < 5) return kStamenDark;
  }
  // Deeper pink at the heart of the flower, paler towards the tips.
  return Ramp({kPetalDeep, kPetal, kPetalPale, kPetalLight}, distance / kPetalReach + 0.15, x, y);
}

u8 Background(int x, int y) {
  const double d = std::hypot(x - kCx, y - kCy);
  if (d < kCrest - kRing) return Ramp({kWine, kPlum}, d / kCrest, x, y);
  if (d < kCrest) return d > kCrest - 1.5 || d < kCrest - kRing + 1.5 ? kRingShade : kRingWhite;
  // A few falling petals on the dark ground.
  const int cell_x = x / 24, cell_y = y / 24;
  if (Hash(cell_x, cell_y, 8) < 0.3) {
    const double px = cell_x * 24 + 4 + 16 * Hash(cell_x, cell_y, 9), py = cell_y * 24 + 4 + 16 * Hash(cell_x, cell_y, 10);
    const double tilt = Hash(cell_x, cell_y, 11) * std::numbers::pi;
    const double u = (x - px) * std::cos(tilt) + (y - py) * std::sin(tilt);
    const double v = -(x - px) * std::sin(tilt) + (y - py) * std::cos(tilt);
    if (u * u / 9 + v * v / 4 < 1) return u > 1 ? kPetal : kPetalPale;
  }
  return Ramp({kNight, kPlum}, 0.6 - d / 200, x, y);
}

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = Flower(x, y, Background(x, y));
  p.palette = MakePalette({0x1E0818, 0x3C1030, 0x6A1C40, 0xFFF2F6, 0xFFD4E4, 0xF8AACA, 0xE07CAA, 0x9A3C70,
                           0xFFE066, 0xC88E22, 0xF6F0E6, 0xA89482, 0x000000, 0x000000, 0x000000, 0xFFFFFF});
  p.position = std::pair<u16, u16>{kScreenX, kScreenY};
  return p;
}

}  // namespace

Sample Sakura() {
  Sample s{"sakura", Draw(), {}};
  s.picture.comment = "桜の紋 / Cherry blossom crest";
  s.document = {
      "桜の紋 (sakura.pi)",
      "",
      "192×144 の小さな絵です。ファイルに表示位置 (224, 168) が書いてあり、",
      "/l を付けずに表示すると画面のまん中に出ます。",
      "/l0,0 を付けると左上の隅に出ます。",
      "",
      "白い輪の中に五枚の花びらの桜。花びらの先には小さな切れこみ、",
      "まん中にはしべ。外の暗がりに花びらがいくつか舞っています。",
      "",
      "■ 位置の記録",
      "  Pi ファイルの拡張部分には、絵を表示したい位置を書いておけます。",
      "  この絵では x = 224、y = 168。192×144 の絵が 640×480 の画面の",
      "  ちょうどまん中に来る位置です。",
      "",
      "A small picture that asks to be shown in the middle of the screen.",
  };
  return s;
}

}  // namespace orv::tools
