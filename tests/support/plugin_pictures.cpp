/*
 * Builds the reference data for plug-in tests: the pixels, palette and comment expected of intact
 * pictures, and the bytes of files to be refused. Intact pictures go through pi2png and are read
 * back from its PNG; for the fixtures the pixels and palette are then replaced from separate
 * files, so that the decoder is not its own judge. The damaged files are made in memory from a
 * small encoded picture or from a bare declared size.
 */
#include "support/plugin_pictures.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "pi_writer/pi_writer.h"
#include "support/declared_only.h"
#include "support/pgm.h"
#include "support/png_chunks.h"
#include "support/run_pi2png.h"

namespace orv::test {

namespace fs = std::filesystem;

namespace {

const char* const kFixtures[] = {"future_640x400_nd", "storm_320x200_fs", "aqua_333x217_fs"};
const char* const kSamples[] = {"aisatsu", "aurora", "deepsea", "sakura", "seigaiha", "valley"};
constexpr std::size_t kCutBytes = 120;
constexpr int kStormRowsWhole = 198;
constexpr int kEmptyFileSize = 30;
constexpr int kImlibMaxSide = 32767;

// The picture as pi2png writes it: its indexed PNG.
ExpectedPicture FromPi2png(const std::string& name, const fs::path& file, const fs::path& scratch) {
  // Failures are recorded without stopping the test; when no PNG can be read, the picture comes
  // back with size 0 and no pixels.
  ExpectedPicture picture{.name = name, .file = file};
  const fs::path png = scratch / (name + ".png");
  const RunResult run = RunPi2png({"-q", "-f", "-o", png.string(), file.string()});
  EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  const auto chunks = ReadPngChunks(png);
  if (!chunks) {
    ADD_FAILURE() << "pi2png wrote no PNG for " << name;
    return picture;
  }
  picture.width = chunks->width;
  picture.height = chunks->height;
  picture.indices = chunks->pixels;
  // A PNG may hold fewer than 16 colours; the rest stay black.
  for (std::size_t i = 0; i < picture.palette.size() && i < chunks->palette.size(); ++i)
    picture.palette[i] = chunks->palette[i];
  for (const PngText& text : chunks->texts)
    if (text.key == "Comment") picture.comment = text.text;
  return picture;
}

// A third-party fixture: its pixels and palette are the files beside it, not ours.
ExpectedPicture FromFixture(const std::string& name, const fs::path& scratch) {
  const std::string base = std::string(ORV_FIXTURES_DIR) + "/" + name;
  // Of this result only the name, the file and the comment are sure to last; size and pixels are
  // overwritten below.
  ExpectedPicture picture = FromPi2png(name, base + ".pi", scratch);
  const Pgm pgm = ReadPgm(base + ".pgm");
  picture.width = pgm.width;
  picture.height = pgm.height;
  picture.indices = pgm.pixels;
  const std::string pal = ReadFile(base + ".pal");
  // Three bytes a colour: colour 2 is bytes 6, 7 and 8. Colours beyond the end of a short file
  // keep pi2png's values.
  for (std::size_t i = 0; i < picture.palette.size() && 3 * i + 2 < pal.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) picture.palette[i][c] = static_cast<u8>(pal[3 * i + c]);
  return picture;
}

tools::PiPicture Checkerboard() {
  tools::PiPicture p = tools::FlatPicture(8, 4);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.At(x, y) = static_cast<u8>((x + y) % 2 ? 15 : 0);
  return p;
}

}  // namespace

std::vector<ExpectedPicture> ExpectedPictures(const fs::path& scratch) {
  std::vector<ExpectedPicture> pictures;
  for (const char* name : kFixtures) pictures.push_back(FromFixture(name, scratch));
  for (const char* name : kSamples)
    pictures.push_back(FromPi2png(name, std::string(ORV_SOURCE_DIR) + "/samples/" + name + ".pi", scratch));
  return pictures;
}

CutPicture CutStorm(const fs::path& scratch) {
  CutPicture cut{.whole = FromFixture("storm_320x200_fs", scratch), .rows_whole = kStormRowsWhole};
  // `whole.file` is the .pi file itself, not the PNG or PGM made from it.
  const std::string bytes = ReadFile(cut.whole.file);
  cut.bytes = bytes.substr(0, bytes.size() - kCutBytes);
  return cut;
}

std::vector<DamagedFile> DamagedFiles() {
  tools::PiPicture picture = Checkerboard();
  picture.comment = "cut";
  // An explicit palette closes the header, so that cutting off its last 10 bytes lands inside the
  // palette.
  picture.palette.emplace();
  picture.palette->fill(0x77);
  const std::string header = tools::EncodePiHeader(picture);
  tools::PiPicture deep = Checkerboard();
  // Only the declared depth changes; the pixels are still 0 and 15.
  deep.planes = 8;
  // Almost no data behind a huge size: a reader that allocates by the declared size alone shows up
  // in its peak memory.
  const auto declared = [](int height) { return DeclaredOnly(PI_MAX_WIDTH, height, kEmptyFileSize); };
  return {
      {.name = "CutInItsPalette", .bytes = header.substr(0, header.size() - 10), .status = PI_BAD_HEADER},
      {.name = "CutInItsComment", .bytes = header.substr(0, 4), .status = PI_BAD_HEADER},
      {.name = "NotPi", .bytes = "PNG is not Pi", .status = PI_NOT_PI},
      {.name = "TwoHundredFiftySixColours", .bytes = tools::EncodePi(deep), .status = PI_NOT_16_COLOURS},
      {.name = "TheLargestSizeInThirtyBytes", .bytes = declared(PI_MAX_HEIGHT), .status = PI_TRUNCATED},
      {.name = "ImlibsLargestSizeInThirtyBytes", .bytes = declared(kImlibMaxSide), .status = PI_TRUNCATED},
  };
}

std::size_t PeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  constexpr std::size_t kKilobyte = 1024;
  // Linux counts ru_maxrss in kilobytes. It is a high-water mark and does not fall when memory is
  // freed.
  return static_cast<std::size_t>(usage.ru_maxrss) * kKilobyte;
}

}  // namespace orv::test
