// What a header says, through pi_read_info and pi_comment_utf8 of the installed library: the
// cases of pi2png's header table, and the comment's text cut as snprintf cuts.
#include <gtest/gtest.h>

#include <optional>

#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"
#include "support/palettes.h"
#include "support/pi_library.h"

namespace orv::test {
namespace {

std::string AsString(const Palette& p) { return std::string(p.begin(), p.end()); }

struct HeaderCase {
  const char* name;
  std::optional<Palette> palette;  // none: a palette-less file
  std::string comment;
  std::optional<std::pair<u16, u16>> position;
  std::array<u8, 2> aspect = {0, 0};
  Palette info_palette;
  std::string text;  // pi_comment_utf8's
};

const HeaderCase kCases[] = {
    {.name = "NoPalette", .info_palette = Widened(DefaultPalette())},
    {.name = "FourBitPalette", .palette = Ramp(0), .info_palette = Widened(Ramp(0))},
    {.name = "EightBitLookingPalette", .palette = Ramp(3), .info_palette = Ramp(3)},
    // NEC row 13, an NEC-selected IBM extension, an IBM extension; CR LF becomes LF.
    {.name = "NecAndIbmCharacters", .palette = Ramp(3), .comment = "\x87\x40\xED\x40\xFA\x40 Pi\r\nend",
     .info_palette = Ramp(3), .text = "\u2460\u7E8A\u2170 Pi\nend"},
    {.name = "UndecodableBytesAndControls", .palette = Ramp(3), .comment = "a\xFD" "b\x85\x40" "c\x1B\x7F\td\re",
     .info_palette = Ramp(3), .text = "a\uFFFDb\uFFFDc\uFFFD\uFFFD\td\ne"},
    {.name = "PositionRecord", .palette = Ramp(3), .position = std::pair<u16, u16>{10, 300}, .info_palette = Ramp(3)},
    {.name = "FarPosition", .palette = Ramp(3), .position = std::pair<u16, u16>{65535, 40000}, .info_palette = Ramp(3)},
    {.name = "TallPixels", .palette = Ramp(3), .aspect = {2, 1}, .info_palette = Ramp(3)},
    {.name = "WidePixels", .palette = Ramp(3), .aspect = {1, 2}, .info_palette = Ramp(3)},
    {.name = "FiveToSix", .palette = Ramp(3), .aspect = {5, 6}, .info_palette = Ramp(3)},
};

class HeaderInfo : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderInfo, SaysWhatTheHeaderSays) {
  const HeaderCase& c = GetParam();
  tools::PiPicture picture = tools::FlatPicture(10, 6);
  picture.palette = c.palette;
  picture.comment = c.comment;
  picture.position = c.position;
  picture.aspect[0] = c.aspect[0];
  picture.aspect[1] = c.aspect[1];
  const std::string file = tools::EncodePi(picture);

  pi_info info;
  ASSERT_EQ(pi_read_info(nullptr, file.data(), file.size(), &info), PI_OK);
  EXPECT_EQ(info.width, 10u);
  EXPECT_EQ(info.height, 6u);
  EXPECT_EQ(info.has_palette, c.palette.has_value());
  EXPECT_EQ(PaletteBytes(info), AsString(c.info_palette));
  EXPECT_EQ(info.has_position, c.position.has_value());
  EXPECT_EQ(info.x, c.position ? c.position->first : 0);
  EXPECT_EQ(info.y, c.position ? c.position->second : 0);
  EXPECT_EQ(info.aspect[0], c.aspect[0]);
  EXPECT_EQ(info.aspect[1], c.aspect[1]);
  // The comment's bytes as stored, in the caller's own data.
  EXPECT_EQ(info.comment_size, c.comment.size());
  if (!c.comment.empty()) {
    EXPECT_EQ(info.comment, reinterpret_cast<const u8*>(file.data()) + 2);
  }
  EXPECT_EQ(CommentUtf8(info), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderInfo, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.name); });

struct CutCase {
  std::size_t size;     // the buffer's
  std::string written;  // what it holds after
};

// "\u2460 Pi" is 3 + 3 bytes of UTF-8: a cut never splits what fits, but may split a sequence.
TEST(CommentUtf8, ReturnsTheWholeLengthAndWritesWhatFitsAsSnprintfDoes) {
  const std::string comment = "\x87\x40 Pi";
  pi_info info{};
  info.comment = reinterpret_cast<const u8*>(comment.data());
  info.comment_size = comment.size();
  const CutCase cases[] = {
      {.size = 1, .written = ""},
      {.size = 3, .written = "\xE2\x91"},
      {.size = 4, .written = "\u2460"},
      {.size = 6, .written = "\u2460 P"},
      {.size = 7, .written = "\u2460 Pi"},
      {.size = 20, .written = "\u2460 Pi"},
  };
  EXPECT_EQ(pi_comment_utf8(&info, nullptr, 0), 6u);
  for (const CutCase& c : cases) {
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(pi_comment_utf8(&info, buffer, c.size), 6u) << c.size;
    EXPECT_EQ(std::string(buffer), c.written) << c.size;
  }
}

}  // namespace
}  // namespace orv::test
