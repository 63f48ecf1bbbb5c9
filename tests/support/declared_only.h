#pragma once
// A Pi file whose header declares a size and holds nothing after it: how decoders are tested
// against a size they must not trust.
#include <string>

#include "pi_writer/pi_writer.h"

namespace orv::test {

// The header of a picture of this size, without palette or pixels, padded with zeros (or cut)
// to `file_size` bytes.
inline std::string DeclaredOnly(int width, int height, std::size_t file_size) {
  tools::PiPicture p;
  p.width = width;
  p.height = height;
  std::string file = tools::EncodePiHeader(p);
  file.resize(file_size, '\0');
  return file;
}

}  // namespace orv::test
