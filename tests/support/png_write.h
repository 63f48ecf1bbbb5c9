#pragma once
// Palette PNGs written by libpng as other programs write them, for the tests of what reads them:
// interlaced rows, a Latin-1 tEXt comment.
#include <filesystem>
#include <vector>

#include "platform/types.h"

namespace orv::test {

struct PalettePng {
  int width = 0;
  std::vector<u8> indices;  // 8 bits a pixel, row after row; 16 black colours
  bool interlaced = false;
  const char* latin1_comment = nullptr;  // a tEXt "Comment" chunk when given
};

// False when the file could not be written.
bool WritePalettePng(const std::filesystem::path& path, const PalettePng& picture);

}  // namespace orv::test
