#include "host/picture_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orv::host {
namespace {

// A picture whose pixel at (x, y) is (x, y, 7): what lands where can be read off the result.
std::vector<u8> Numbered(int width, int height) {
  std::vector<u8> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {static_cast<u8>(x), static_cast<u8>(y), 7});
  return rgb;
}

struct ScaleCase {
  int from_width, from_height, to_width, to_height;
  std::vector<int> columns;  // the source column each target column shows
  std::vector<int> rows;
};

TEST(NearestScaler, TakesThePixelUnderEachCentre) {
  const ScaleCase cases[] = {
      // A whole multiple repeats every pixel alike.
      {.from_width = 4, .from_height = 2, .to_width = 8, .to_height = 4, .columns = {0, 0, 1, 1, 2, 2, 3, 3}, .rows = {0, 0, 1, 1}},
      // One more column: the one shown twice is in the middle, not at an edge; one fewer: the
      // one left out is.
      {.from_width = 4, .from_height = 1, .to_width = 5, .to_height = 1, .columns = {0, 1, 2, 2, 3}, .rows = {0}},
      {.from_width = 5, .from_height = 3, .to_width = 4, .to_height = 2, .columns = {0, 1, 3, 4}, .rows = {0, 2}},
      {.from_width = 3, .from_height = 3, .to_width = 3, .to_height = 3, .columns = {0, 1, 2}, .rows = {0, 1, 2}},
  };
  for (const ScaleCase& c : cases) {
    const NearestScaler scaler(c.from_width, c.from_height, c.to_width, c.to_height);
    ASSERT_EQ(scaler.Width(), c.to_width);
    ASSERT_EQ(scaler.Height(), c.to_height);
    std::vector<u8> out(static_cast<std::size_t>(c.to_width * c.to_height * 3));
    scaler.Scale(Numbered(c.from_width, c.from_height).data(), out.data());
    std::vector<u8> expected;
    for (int row : c.rows)
      for (int column : c.columns) expected.insert(expected.end(), {static_cast<u8>(column), static_cast<u8>(row), 7});
    EXPECT_EQ(out, expected) << c.from_width << "x" << c.from_height << " to " << c.to_width << "x" << c.to_height;
  }
}

// 640 columns over 800: every fourth shown twice, spread out over the picture, never two in a
// row; each column where its share of the width begins.
TEST(NearestScaler, SpreadsTheRoundingEvenly) {
  constexpr int kFrom = 640, kTo = 800;
  // Each column's number in its red (low byte) and green (high byte).
  std::vector<u8> numbered;
  for (int x = 0; x < kFrom; ++x) numbered.insert(numbered.end(), {static_cast<u8>(x & 0xFF), static_cast<u8>(x >> 8), 0});
  std::vector<u8> out(kTo * 3);
  NearestScaler(kFrom, 1, kTo, 1).Scale(numbered.data(), out.data());
  std::vector<int> shown(kFrom, 0), first(kFrom, -1);
  for (int x = 0; x < kTo; ++x) {
    const std::size_t column = static_cast<std::size_t>(out[static_cast<std::size_t>(x) * 3] | out[static_cast<std::size_t>(x) * 3 + 1] << 8);
    if (shown[column]++ == 0) first[column] = x;
  }
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), kFrom - (kTo - kFrom));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 2), kTo - kFrom);
  for (std::size_t x = 1; x < shown.size(); ++x) EXPECT_FALSE(shown[x] == 2 && shown[x - 1] == 2) << x;
  for (int x = 0; x < kFrom; ++x) EXPECT_LE(std::abs(first[static_cast<std::size_t>(x)] - x * kTo / kFrom), 1) << x;
}

}  // namespace
}  // namespace orv::host
