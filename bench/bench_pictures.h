#pragma once
// Pictures for the benchmarks, 640x400 unless asked: what dithered photographs, noise and flat
// artwork look like to the decoder.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pi_writer/pi_picture.h"

namespace orv::bench {

inline constexpr int kWidth = 640, kHeight = 400;

// A smooth picture, error-diffused to 16 levels: what a dithered photograph looks like.
inline tools::PiPicture Dithered(int width = kWidth, int height = kHeight) {
  tools::PiPicture p = tools::FlatPicture(width, height);
  std::vector<float> error(width + 2, 0.0f), next(width + 2, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float value = 7.5f + 6.0f * std::sin(x * 0.021f) * std::cos(y * 0.017f) + 1.5f * std::sin((x + y) * 0.05f);
      const float wanted = value + error[x + 1];
      const int level = std::clamp(static_cast<int>(wanted + 0.5f), 0, 15);
      const float e = wanted - level;
      error[x + 2] += e * 7 / 16;
      next[x] += e * 3 / 16;
      next[x + 1] += e * 5 / 16;
      next[x + 2] += e / 16;
      p.At(x, y) = static_cast<u8>(level);
    }
    error.swap(next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
  return p;
}

inline tools::PiPicture Noise() {
  tools::PiPicture p = tools::FlatPicture(kWidth, kHeight);
  std::mt19937 random(1);
  for (u8& c : p.pixels) c = static_cast<u8>(random() % 16);
  return p;
}

// Large areas of one colour: bands, boxes and a disc.
inline tools::PiPicture Flat() {
  tools::PiPicture p = tools::FlatPicture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      u8 c = static_cast<u8>(y / 50);
      if (x > 100 && x < 300 && y > 60 && y < 200) c = 12;
      if ((x - 450) * (x - 450) + (y - 250) * (y - 250) < 90 * 90) c = 9;
      p.At(x, y) = c;
    }
  return p;
}

}  // namespace orv::bench
