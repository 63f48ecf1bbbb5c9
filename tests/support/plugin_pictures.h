#pragma once
// What a plug-in must give for each picture, and the damaged files it must refuse: one list
// for the tests of every framework's plug-in.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <orvale/pi.h>

#include "platform/types.h"

namespace orv::test {

using Rgb = std::array<u8, 3>;

struct ExpectedPicture {
  std::string name;
  std::filesystem::path file;
  int width = 0;
  int height = 0;
  std::vector<u8> indices;  // one colour number a pixel, row after row
  std::array<Rgb, 16> palette{};
  std::string comment;  // UTF-8, as pi2png's PNG carries it ("" for none)

  Rgb At(int x, int y) const { return palette[indices[static_cast<std::size_t>(y) * width + x]]; }
};

// The third-party fixtures (pixels and palette from their .pgm and .pal) and the bundled
// samples (from pi2png's PNG), each with the comment pi2png writes; `scratch` holds the PNGs.
std::vector<ExpectedPicture> ExpectedPictures(const std::filesystem::path& scratch);

// The storm fixture without its last 120 bytes: 198 of its 200 rows are whole.
struct CutPicture {
  std::string bytes;
  ExpectedPicture whole;
  int rows_whole = 0;
};
CutPicture CutStorm(const std::filesystem::path& scratch);

struct DamagedFile {
  std::string name;
  std::string bytes;
  pi_status status;  // what the library says of it: the words a plug-in's error gives
};

// Files a plug-in must refuse with an error (no crash, bounded memory and time): a header cut
// short, not Pi, 256 colours, a size that holds no picture (1,280 x 65,535 in 30 bytes, and
// 1,280 x 32,767, the most that Imlib2 holds).
std::vector<DamagedFile> DamagedFiles();

// What refusing them all may cost a plug-in at most: far below the 84 MB that the size
// declared in 30 bytes would take at one byte a pixel.
inline constexpr std::size_t kDamagedFilesMemory = 32u << 20;

// The most memory this process has held so far (the tests run one to a process).
std::size_t PeakMemory();

}  // namespace orv::test
