#pragma once
// Palettes for the header tables of pi2png and the library: stored bytes, and what a 4-bit
// palette becomes in 8 bits.
#include <algorithm>
#include <array>

#include "pi/work_area.h"

namespace orv::test {

using Palette = std::array<u8, 48>;

// Every component different, with `low_nibble` below: 0 makes a 4-bit palette.
inline Palette Ramp(u8 low_nibble) {
  Palette p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>((i * 5 % 16) << 4 | low_nibble);
  return p;
}

inline Palette Widened(Palette p) {
  for (u8& b : p) b = static_cast<u8>(b | b >> 4);
  return p;
}

inline Palette DefaultPalette() {
  Palette p;
  std::copy(pi::kDefaultPalette.begin(), pi::kDefaultPalette.end(), p.begin());
  return p;
}

}  // namespace orv::test
