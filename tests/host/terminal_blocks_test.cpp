// The screen in block characters: each cell's glyph and colours show the part of the screen it
// covers, a fine dither as the colour it makes from afar.
#ifdef ORV_HAVE_TERMINAL
#include "host/terminal/terminal_blocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orv::host {
namespace {

constexpr int kWidth = ORV_SCREEN_WIDTH, kHeight = ORV_SCREEN_HEIGHT;
// 160 x 60 cells: 4 x 8 pixels each, as in a terminal of 200 x 60 cells of 1:2.
constexpr int kColumns = 160, kRows = 60, kCellWidth = 4, kCellHeight = 8;

const std::vector<Rgb> kPalette = {{0, 0, 0}, {170, 0, 0}, {0, 0, 170}, {255, 255, 255}, {85, 255, 85}};
constexpr u8 kBlack = 0, kRed = 1, kBlue = 2, kWhite = 3, kGreen = 4;

struct BlockCase {
  const char* name;
  // The colour number of a pixel at (x, y) within its cell; every cell the same.
  std::function<u8(int x, int y)> pixel;
  char32_t glyph;
  Rgb front, back;  // front unchecked for a space
};

class BlockCells : public ::testing::TestWithParam<BlockCase> {};

void ExpectNear(const Rgb& shown, const Rgb& expected, const char* which) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(shown[k], expected[k], 1) << which << " component " << k;
}

TEST_P(BlockCells, ShowTheAreaTheyCover) {
  const BlockCase& c = GetParam();
  ScreenPicture picture;
  picture.palette = kPalette;
  picture.indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.indices[static_cast<std::size_t>(y) * kWidth + x] = c.pixel(x % kCellWidth, y % kCellHeight);
  std::vector<BlockCell> cells;
  FitBlocks(picture, kColumns, kRows, cells);
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(kColumns * kRows));
  for (const std::size_t at : {std::size_t{0}, cells.size() / 2 + 17, cells.size() - 1}) {
    const BlockCell& cell = cells[at];
    EXPECT_EQ(static_cast<unsigned>(cell.glyph), static_cast<unsigned>(c.glyph)) << "cell " << at;
    ExpectNear(cell.back, c.back, "background");
    if (c.glyph != U' ') ExpectNear(cell.front, c.front, "foreground");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockCells,
    ::testing::Values(
        BlockCase{.name = "OneColourIsASpaceOfIt", .pixel = [](int, int) { return kRed; }, .glyph = U' ', .back = {170, 0, 0}},
        // Black and white pixels in turn give half the light of white: sRGB 188, not either.
        BlockCase{.name = "AFineDitherIsTheLightItMakes", .pixel = [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; },
                  .glyph = U' ', .back = {188, 188, 188}},
        BlockCase{.name = "TopAndBottomAreAnUpperHalf", .pixel = [](int, int y) { return y < 4 ? kRed : kBlue; },
                  .glyph = U'\u2580', .front = {170, 0, 0}, .back = {0, 0, 170}},
        BlockCase{.name = "TheLastQuarterRowIsALowerQuarter", .pixel = [](int, int y) { return y >= 6 ? kGreen : kBlack; },
                  .glyph = U'\u2582', .front = {85, 255, 85}, .back = {0, 0, 0}},
        BlockCase{.name = "TheLastEighthIsALowerEighth", .pixel = [](int, int y) { return y == 7 ? kWhite : kBlue; },
                  .glyph = U'\u2581', .front = {255, 255, 255}, .back = {0, 0, 170}},
        BlockCase{.name = "OppositeQuartersAreADiagonal",
                  .pixel = [](int x, int y) { return (x < 2) == (y < 4) ? kWhite : kRed; },
                  .glyph = U'\u259A', .front = {255, 255, 255}, .back = {170, 0, 0}},
        // The left half dithered: its light beside the right half's colour.
        BlockCase{.name = "ADitheredHalfIsItsLight", .pixel = [](int x, int y) { return x >= 2 ? kBlue : (x + y) % 2 ? kWhite : kBlack; },
                  .glyph = U'\u258C', .front = {188, 188, 188}, .back = {0, 0, 170}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orv::host
#endif
