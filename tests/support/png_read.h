#pragma once
// Reading back the PNG snapshots the program writes.
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace orv::test {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<u8> rgb;  // 8-bit RGB, row after row

  // The pixel at (x, y) as {r, g, b}.
  std::array<u8, 3> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Any PNG, converted to 8-bit RGB; nothing when the file is missing or no PNG.
std::optional<Image> ReadPng(const std::filesystem::path& path);

}  // namespace orv::test
