#pragma once
// Reading back the PNG files that pi2png writes, chunk by chunk, through libpng.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::test {

struct PngText {
  std::string key;
  std::string language;
  std::string translated_key;
  std::string text;
  bool international = false;  // iTXt
};

struct PngChunks {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<std::array<u8, 3>> palette;
  std::vector<u8> pixels;  // palette PNGs: one index a pixel; others: the samples as stored
  std::vector<PngText> texts;
  std::optional<std::array<i32, 2>> offset;  // oFFs, with its unit
  int offset_unit = -1;
  std::optional<std::array<u32, 2>> physical;  // pHYs, with its unit
  int physical_unit = -1;
  std::vector<std::string> names;  // every chunk's type, in the file's order

  u8 At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Nothing when the file is missing or libpng refuses it.
std::optional<PngChunks> ReadPngChunks(const std::filesystem::path& path);

}  // namespace orv::test
