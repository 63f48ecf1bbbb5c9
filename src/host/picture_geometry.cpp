/*
 * Sizes and centres the picture in whole-number arithmetic; both placements pass their size to one
 * centring helper.
 */
#include "host/picture_geometry.h"

#include <algorithm>

#include "platform/vga.h"

namespace orv::host {
namespace {
constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;

PictureRect Centred(int window_width, int window_height, int width, int height) {
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}
}  // namespace

PictureRect FitPicture(int window_width, int window_height) {
  const int scale = std::min(window_width / kWidth, window_height / kHeight);
  if (scale >= 1) return Centred(window_width, window_height, kWidth * scale, kHeight * scale);
  // Cross-multiplied to compare the shapes without fractions: at 600x480, 288000 <= 307200, so the
  // width limits and the picture is 600x450 at y 15.
  if (window_width * kHeight <= window_height * kWidth)
    return Centred(window_width, window_height, window_width, window_width * kHeight / kWidth);
  return Centred(window_width, window_height, window_height * kWidth / kHeight, window_height);
}

PictureRect FillPicture(int window_width, int window_height) {
  constexpr int kUnitWidth = 4, kUnitHeight = 3;
  // Counting 4x3 units keeps the ratio exact: 1000x700 gives 233 units, a 932x699 picture at x 34.
  const int units = std::max(0, std::min(window_width / kUnitWidth, window_height / kUnitHeight));
  return Centred(window_width, window_height, units * kUnitWidth, units * kUnitHeight);
}

int DefaultScale(int desktop_width, int desktop_height) {
  // Zero on a desktop smaller than the screen, which the clamp raises to 1.
  const int fits = std::min(desktop_width / kWidth, desktop_height / kHeight);
  return std::clamp(fits, 1, kLargestDefaultScale);
}

}  // namespace orv::host
