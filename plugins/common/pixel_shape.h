#pragma once
// A Pi picture's aspect bytes as the resolution of programs that keep one per axis. The first
// byte over the second is the pixel's height over its width (0 or equal bytes: square pixels);
// a taller pixel is a sparser row of pixels across, so the ratio goes to the horizontal
// resolution, against a base that programs show as usual.
#include <cmath>
#include <cstdint>

namespace orv::plugins {

inline constexpr double kBaseResolution = 72.0;  // dots per inch, GIMP's and ImageMagick's default
inline constexpr int kAspectMax = 255;

struct Resolution {
  double x;
  double y;
};

inline bool SquarePixels(std::uint8_t first, std::uint8_t second) { return first == 0 || second == 0 || first == second; }

inline Resolution ResolutionOfAspect(std::uint8_t first, std::uint8_t second) {
  if (SquarePixels(first, second)) return {kBaseResolution, kBaseResolution};
  if (first > second) return {kBaseResolution * first / second, kBaseResolution};
  return {kBaseResolution, kBaseResolution * second / first};
}

struct Aspect {
  std::uint8_t first;
  std::uint8_t second;
};

// The nearest ratio of two bytes (a search of the 255 denominators: small, and exact for every
// ratio that ResolutionOfAspect made); equal resolutions, or none, give the bytes 0 0.
inline Aspect AspectOfResolution(double x, double y) {
  if (!(x > 0) || !(y > 0) || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x - y) <= 1e-9 * y) return {0, 0};
  const double ratio = x / y;  // the pixel's height over its width
  Aspect best{0, 0};
  double best_error = INFINITY;
  for (int second = 1; second <= kAspectMax; ++second) {
    const long first = std::lround(ratio * second);
    if (first < 1 || first > kAspectMax) continue;
    const double error = std::fabs(static_cast<double>(first) / second - ratio);
    if (error < best_error - 1e-12) {
      best = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
      best_error = error;
    }
  }
  return best;
}

}  // namespace orv::plugins
