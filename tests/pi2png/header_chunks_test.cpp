// What a Pi header says, as the PNG's chunks say it: palette, comment, position and aspect,
// read back with libpng chunk by chunk; and nothing else (no time, gamma or profile).
#include <gtest/gtest.h>

#include <png.h>

#include <functional>
#include <optional>
#include <string_view>

#include "pi_writer/pi_writer.h"
#include "pi/work_area.h"
#include "support/palettes.h"
#include "support/png_chunks.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

// Keeps the top six bits of each byte and copies the highest two into the low two, so 0 stays 0
// and 255 stays 255: 0x77 becomes 0x74 | 1 = 0x75. The palette is taken by value, so the caller's
// copy keeps its bytes.
Palette ScreenValues(Palette p) {
  for (u8& b : p) b = static_cast<u8>((b >> 2) << 2 | (b >> 2) >> 4);
  return p;
}

// The fields up to `options` make the Pi file and the command line; the rest is what the PNG must
// hold. The table's designated initializers have to follow this declaration order, so moving a
// field breaks its rows.
struct HeaderCase {
  const char* name;
  std::optional<Palette> palette;  // none: a palette-less file
  std::string comment;
  std::optional<std::pair<u16, u16>> position;
  std::array<u8, 2> aspect = {0, 0};
  std::vector<std::string> options;
  Palette png_palette;
  std::string text;  // the Comment, "" for none
  std::string_view text_chunk = "iTXt";
  // Pixels per unit across, then down, in the order of `aspect`: {2, 1} packs twice as many pixels
  // across as down, so each is twice as tall as wide. Left out where no pHYs is expected.
  std::optional<std::array<u32, 2>> physical;
  // With --square one side grows until the pixels are square: 2:1 takes the height from 6 to 12,
  // 5:6 the width from 10 to 10 * 6 / 5 = 12.
  int width = 10;  // the PNG's size, for the 10 x 6 picture
  int height = 6;
};

// Ramp(0) appears twice, widened by default and unchanged with --palette=stored. "a\xFD" "b" is
// split because a hex escape would swallow the b as another digit.
const HeaderCase kCases[] = {
    {.name = "NoPalette", .png_palette = Widened(DefaultPalette())},
    {.name = "FourBitPalette", .palette = Ramp(0), .png_palette = Widened(Ramp(0))},
    {.name = "EightBitLookingPalette", .palette = Ramp(3), .png_palette = Ramp(3)},
    {.name = "StoredAsItIs", .palette = Ramp(0), .options = {"--palette=stored"}, .png_palette = Ramp(0)},
    {.name = "AsTheScreenShowsIt", .palette = Ramp(7), .options = {"--palette=screen"}, .png_palette = ScreenValues(Ramp(7))},
    // NEC row 13, an NEC-selected IBM extension, an IBM extension; CR LF becomes LF.
    {.name = "NecAndIbmCharacters", .palette = Ramp(3), .comment = "\x87\x40\xED\x40\xFA\x40 Pi\r\nend",
     .png_palette = Ramp(3), .text = "\u2460\u7E8A\u2170 Pi\nend"},
    {.name = "UndecodableBytes", .palette = Ramp(3), .comment = "a\xFD" "b\x85\x40" "c", .png_palette = Ramp(3),
     .text = "a\uFFFDb\uFFFDc"},
    // Printable ASCII and line feeds stay readable by readers that take no iTXt.
    {.name = "AsciiComment", .palette = Ramp(3), .comment = "Sunset / by K. Mori\r\n1992", .png_palette = Ramp(3),
     .text = "Sunset / by K. Mori\n1992", .text_chunk = "tEXt"},
    {.name = "AsciiWithATab", .palette = Ramp(3), .comment = "a\tb", .png_palette = Ramp(3), .text = "a\tb"},
    {.name = "PositionRecord", .palette = Ramp(3), .position = std::pair<u16, u16>{10, 300}, .png_palette = Ramp(3)},
    {.name = "TallPixels", .palette = Ramp(3), .aspect = {2, 1}, .png_palette = Ramp(3), .physical = std::array<u32, 2>{2, 1}},
    {.name = "WidePixels", .palette = Ramp(3), .aspect = {1, 2}, .png_palette = Ramp(3), .physical = std::array<u32, 2>{1, 2}},
    {.name = "NoAspect", .palette = Ramp(3), .aspect = {0, 0}, .png_palette = Ramp(3)},
    {.name = "EqualAspect", .palette = Ramp(3), .aspect = {3, 3}, .png_palette = Ramp(3)},
    {.name = "FiveToSix", .palette = Ramp(3), .aspect = {5, 6}, .png_palette = Ramp(3), .physical = std::array<u32, 2>{5, 6}},
    {.name = "TallMadeSquare", .palette = Ramp(3), .aspect = {2, 1}, .options = {"--square"}, .png_palette = Ramp(3),
     .height = 12},
    {.name = "WideMadeSquare", .palette = Ramp(3), .aspect = {1, 2}, .options = {"--square"}, .png_palette = Ramp(3),
     .width = 20},
    {.name = "FiveToSixMadeSquare", .palette = Ramp(3), .position = std::pair<u16, u16>{5, 2}, .aspect = {5, 6},
     .options = {"--square"}, .png_palette = Ramp(3), .width = 12},
};

class HeaderChunks : public testing::TestWithParam<HeaderCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so no case can read a p.png left by another.
  TempDir dir_;
};

TEST_P(HeaderChunks, SayWhatTheHeaderSays) {
  const HeaderCase& c = GetParam();
  tools::PiPicture picture = tools::FlatPicture(10, 6);
  // Neighbours differ by 1 across and 3 down, modulo 16, so a pixel taken one column or row off
  // shows up.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) picture.At(x, y) = static_cast<u8>((x + 3 * y) % 16);
  picture.palette = c.palette;
  picture.comment = c.comment;
  picture.position = c.position;
  picture.aspect[0] = c.aspect[0];
  picture.aspect[1] = c.aspect[1];
  WriteFile(dir_ / "p.pi", tools::EncodePi(picture));
  std::vector<std::string> args = c.options;
  args.push_back((dir_ / "p.pi").string());
  const RunResult run = RunPi2png(args);
  ASSERT_EQ(run.status, 0) << run.err;
  // Even undecodable comment bytes must convert without a message.
  EXPECT_EQ(run.err, "");

  const auto png = ReadPngChunks(dir_ / "p.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, c.width);
  EXPECT_EQ(png->height, c.height);
  EXPECT_EQ(png->bit_depth, 4);
  EXPECT_EQ(png->colour_type, 3);
  // Fatal, because the loop below indexes all 16 entries.
  ASSERT_EQ(png->palette.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(png->palette[i], (std::array<u8, 3>{c.png_palette[3 * i], c.png_palette[3 * i + 1], c.png_palette[3 * i + 2]}))
        << "entry " << i;
  // Nearest neighbour onto the square size: whole ratios repeat, 5:6 maps column x to 10x/12.
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      ASSERT_EQ(png->At(x, y), picture.At((2 * x + 1) * 10 / (2 * c.width), (2 * y + 1) * 6 / (2 * c.height))) << x << "," << y;

  // Grows in the order the chunks must have in the file, so the blocks below cannot be swapped.
  std::vector<std::string> expected_names = {"IHDR", "PLTE"};
  if (!c.text.empty()) {
    expected_names.emplace_back(c.text_chunk);
    ASSERT_EQ(png->texts.size(), 1u);
    const bool international = c.text_chunk == "iTXt";
    EXPECT_EQ(png->texts[0].international, international);
    EXPECT_EQ(png->texts[0].key, "Comment");
    // A tEXt chunk has no language field, hence the empty string.
    EXPECT_EQ(png->texts[0].language, international ? "ja" : "");
    EXPECT_EQ(png->texts[0].text, c.text);
  } else {
    EXPECT_TRUE(png->texts.empty());
  }
  if (c.position) {
    expected_names.push_back("oFFs");
    ASSERT_TRUE(png->offset);
    // With square pixels the position is in the new pixels: 5 columns of 10 are 6 of 12.
    const i32 scale_x = c.width, scale_y = c.height;
    // Multiplying before dividing keeps the fraction: 5 * 12 / 10 = 6, where 12 / 10 first would
    // give 1.
    EXPECT_EQ(*png->offset, (std::array<i32, 2>{c.position->first * scale_x / 10, c.position->second * scale_y / 6}));
    EXPECT_EQ(png->offset_unit, PNG_OFFSET_PIXEL);
  } else {
    EXPECT_FALSE(png->offset);
  }
  if (c.physical) {
    expected_names.push_back("pHYs");
    ASSERT_TRUE(png->physical);
    EXPECT_EQ(*png->physical, *c.physical);
    // With an unknown unit the two numbers give only a ratio, not a physical size.
    EXPECT_EQ(png->physical_unit, PNG_RESOLUTION_UNKNOWN);
  } else {
    // The --square cases end here too: their pixels are already square, so no ratio is left to
    // state.
    EXPECT_FALSE(png->physical);
  }
  expected_names.push_back("IDAT");
  expected_names.push_back("IEND");
  // Comparing the whole list also catches an extra chunk, a second IDAT or a wrong order.
  EXPECT_EQ(png->names, expected_names);
  EXPECT_TRUE(PngcheckAccepts(dir_ / "p.png"));
}

// GoogleTest takes only unique names of letters, digits and underscores here, which binds each
// `name` in the table.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderChunks, testing::ValuesIn(kCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace orv::test
