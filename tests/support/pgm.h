#pragma once
// The pictures beside the third-party fixtures: binary PGM (P5), one byte a pixel.
#include <sstream>
#include <string>
#include <vector>

#include "platform/types.h"
#include "support/run_orv.h"

namespace orv::test {

struct Pgm {
  int width = 0, height = 0;
  std::vector<u8> pixels;
};

inline Pgm ReadPgm(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::string magic;
  int maxval;
  Pgm p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
  return p;
}

}  // namespace orv::test
