#include "platform/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::platform {
namespace {

// The glyph bytes of one line of Unifont's hex format ("XXXX:" and the bitmap in hex).
std::vector<u8> HexLineBits(const std::string& line) {
  std::vector<u8> bits;
  for (std::size_t i = line.find(':') + 1; i + 1 < line.size(); i += 2)
    bits.push_back(static_cast<u8>(std::stoul(line.substr(i, 2), nullptr, 16)));
  return bits;
}

std::vector<u8> Half(u8 code) { return {font::HalfWidth(code), font::HalfWidth(code) + 16}; }
std::vector<u8> Full(u16 code) { return {font::FullWidth(code), font::FullWidth(code) + 32}; }

TEST(Font, HalfWidthGlyphsAreUnifontsBitmaps) {
  EXPECT_EQ(Half('A'), HexLineBits("0041:0000000018242442427E424242420000"));
  // Half-width katakana A: CP932 B1h is U+FF71.
  EXPECT_EQ(Half(0xB1), HexLineBits("FF71:00007F01090A0A080808081010202000"));
}

TEST(Font, FullWidthGlyphsAreUnifontsBitmaps) {
  // The first level-1 kanji, CP932 889Fh, is U+4E9C.
  EXPECT_EQ(Full(0x889F),
            HexLineBits("4E9C:00003FFE0220022002201FFC12241224122412241FFC0220022002207FFF0000"));
}

TEST(Font, NarrowGlyphOfAFullWidthCodeIsCentred) {
  // CP932 8161h is U+2225, which Unifont draws 8 pixels wide.
  const std::vector<u8> narrow = HexLineBits("2225:00000000242424242424242424240000");
  const std::vector<u8> wide = Full(0x8161);
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(wide[2 * row], narrow[row] >> 4) << row;
    EXPECT_EQ(wide[2 * row + 1], static_cast<u8>(narrow[row] << 4)) << row;
  }
}

TEST(Font, CodesWithoutAGlyphShowABox) {
  const std::vector<u8> half_box = Half(0x01);
  EXPECT_NE(half_box, Half(' '));
  EXPECT_NE(half_box, std::vector<u8>(16, 0));
  for (u8 code : {u8{0x00}, u8{0x1F}, u8{0x7F}, u8{0x80}, u8{0xA0}, u8{0xFD}, u8{0x81}})
    EXPECT_EQ(Half(code), half_box) << int{code};

  const std::vector<u8> full_box = Full(0x8120);  // 20h is no trail byte
  EXPECT_NE(full_box, std::vector<u8>(32, 0));
  EXPECT_EQ(Full(0xF040), full_box);  // user-defined area: Unifont has no glyph
  EXPECT_EQ(Full(0x4142), full_box);  // 41h is no lead byte
  EXPECT_EQ(Full(0x81FD), full_box);
}

TEST(Font, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(font::IsLeadByte(static_cast<u8>(b)), lead) << b;
  }
}

}  // namespace
}  // namespace orv::platform
