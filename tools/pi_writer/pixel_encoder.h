#pragma once
// The pixel data of a Pi file: the bit stream that the decoder turns back into these pixels.
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::tools {

// Pixels are colour numbers 0-15, row after row. The stream covers the image's last group of
// four lines in full, because the decoder fills that group before it outputs its last line.
std::string EncodePixels(int width, int height, const std::vector<u8>& pixels);

}  // namespace orv::tools
