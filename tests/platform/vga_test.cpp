/*
 * Programs a Vga through its ports and video memory, then checks its registers or the rendered
 * picture. A store reaches the planes that the map mask enables; the four plane bits of a pixel
 * form its colour number, which goes through a palette register and a DAC entry to become the RGB
 * bytes of Render. Small helpers hold the port sequences, where the order of writes matters.
 * SetMode comes first in each test, since it gives the known palette, cleared memory and full map
 * mask that the expected values build on.
 */
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/font.h"

namespace orv::platform {
namespace {

using Rgb = std::array<u8, 3>;

Rgb Pixel(const std::vector<u8>& screen, int x, int y) {
  const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + x) * 3;
  return {screen[at], screen[at + 1], screen[at + 2]};
}

// The attribute port takes index and data in turn, and reading the input status makes the next
// byte an index. Writing a register's index without bit 5 blanks the screen, so the last write
// turns it on again. That write leaves the port expecting data, so whoever uses it next must read
// the status first.
void SetPaletteRegister(Vga& vga, u8 index, u8 value) {
  vga.In8(port::kInputStatus1);
  vga.Out8(port::kAttribute, index);
  vga.Out8(port::kAttribute, value);
  vga.In8(port::kInputStatus1);
  vga.Out8(port::kAttribute, reg::kAttrPaletteSource);
}

// One index write is followed by red, green and blue in that order, each a 6-bit value from 0 to
// 63.
void SetDac(Vga& vga, u8 entry, u8 r, u8 g, u8 b) {
  vga.Out8(port::kDacWriteIndex, entry);
  vga.Out8(port::kDacData, r);
  vga.Out8(port::kDacData, g);
  vga.Out8(port::kDacData, b);
}

// The 16-bit address is split over two registers: 1234h goes out as 12h and then 34h.
void SetStart(Vga& vga, u16 start) {
  vga.Out8(port::kCrtcIndex, reg::kCrtcStartHigh);
  vga.Out8(port::kCrtcData, static_cast<u8>(start >> 8));
  vga.Out8(port::kCrtcIndex, reg::kCrtcStartLow);
  vga.Out8(port::kCrtcData, static_cast<u8>(start));
}

class VgaBiosMode : public testing::TestWithParam<u8> {};

TEST_P(VgaBiosMode, LoadsTheEgaColoursAndClearsTheScreen) {
  Vga vga;
  vga.SetMode(mode::kGraphics640x480);
  // Everything from here to the second SetMode spoils the state on purpose, so that a mode set
  // which forgets to reset something is caught.
  for (int p = 0; p < 4; ++p) std::memset(vga.MutablePlane(p), 0xAB, kPlaneBytes);
  // The low byte picks the sequencer register and the high byte is its value: register 2, the map
  // mask, gets 01h.
  vga.Out16(port::kSequencerIndex, 0x0102);
  SetStart(vga, 0x1234);
  SetPaletteRegister(vga, 3, 0x3F);
  SetDac(vga, 9, 1, 2, 3);
  vga.In8(port::kInputStatus1);
  // Index 5 without bit 5 blanks the screen and leaves the flip-flop waiting for data, two things
  // the mode set must undo.
  vga.Out8(port::kAttribute, 0x05);  // leave the screen blank

  vga.SetMode(GetParam());
  EXPECT_EQ(vga.Mode(), GetParam());
  const std::array<u8, 16> palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.PaletteRegister(i), palette[i]) << i;
  for (int e = 0; e < 64; ++e) {
    // The low three bits of the entry number add 42 to blue, green and red, the high three add 21.
    // Entry 38h has just the high three, which gives 21, 21, 21.
    auto component = [e](int high, int low) { return 42 * (e >> high & 1) + 21 * (e >> low & 1); };
    const Rgb expected = {static_cast<u8>(component(2, 5)), static_cast<u8>(component(1, 4)),
                          static_cast<u8>(component(0, 3))};
    EXPECT_EQ(vga.Dac(e), expected) << e;
  }
  EXPECT_EQ(vga.Dac(0x14), (Rgb{42, 21, 0}));  // brown, for palette register 6
  EXPECT_EQ(vga.StartAddress(), 0);
  EXPECT_EQ(vga.MapMask(), 0x0F);
  EXPECT_FALSE(vga.Blanked());
  EXPECT_FALSE(vga.AttributeFlipFlopIsData());
  for (int p = 0; p < 4; ++p)
    EXPECT_EQ(std::count(vga.Plane(p), vga.Plane(p) + kPlaneBytes, 0), kPlaneBytes) << p;
}

INSTANTIATE_TEST_SUITE_P(Modes, VgaBiosMode, testing::Values(mode::kGraphics640x480, mode::kText80x25));

class VgaGraphics : public testing::Test {
 protected:
  void SetUp() override { vga.SetMode(mode::kGraphics640x480); }
  Vga vga;
};

TEST_F(VgaGraphics, PixelColourGoesThroughPaletteRegisterAndDac) {
  // Pixel 0 of line 0 gets colour 5 (planes 0 and 2), pixel 1 colour 8 (plane 3).
  vga.Out16(port::kSequencerIndex, 0x0502);
  // Bit 7 is the leftmost pixel of the byte. The later store of 40h to the same address goes to
  // plane 3 alone, so it leaves this pixel's bits in planes 0 and 2 as they are.
  vga.Store8(0, 0x80);
  vga.Out16(port::kSequencerIndex, 0x0802);
  vga.Store8(0, 0x40);
  SetPaletteRegister(vga, 5, 0x2A);
  SetDac(vga, 0x2A, 63, 32, 1);
  const std::vector<u8> screen = vga.Render();
  // For green, 32 gives 128 | 2 = 130.
  EXPECT_EQ(Pixel(screen, 0, 0), (Rgb{255, 130, 4}));  // (v << 2) | (v >> 4)
  EXPECT_EQ(Pixel(screen, 1, 0), (Rgb{85, 85, 85}));   // colour 8 = 38h: dark grey
  EXPECT_EQ(Pixel(screen, 2, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(screen, 0, 1), (Rgb{0, 0, 0}));
}

TEST_F(VgaGraphics, PaletteRegisterGivesSixBitsColourSelectTheTopTwo) {
  vga.Store8(0, 0x80);  // colour 15
  SetDac(vga, 0x3F, 10, 10, 10);
  SetDac(vga, 0xFF, 20, 20, 20);
  // Just six bits of FFh are used, so the first render reads entry 3Fh: 10 becomes 40. Register
  // 14h set to 0Ch then adds C0h, which leads to entry FFh, where 20 becomes 80 | 1 = 81.
  SetPaletteRegister(vga, 15, 0xFF);
  EXPECT_EQ(Pixel(vga.Render(), 0, 0), (Rgb{40, 40, 40}));
  SetPaletteRegister(vga, 0x14, 0x0C);
  EXPECT_EQ(Pixel(vga.Render(), 0, 0), (Rgb{81, 81, 81}));
}

TEST_F(VgaGraphics, ReadingInputStatusResetsTheAttributeFlipFlop) {
  vga.In8(port::kInputStatus1);
  vga.Out8(port::kAttribute, 0x02);
  EXPECT_TRUE(vga.AttributeFlipFlopIsData());
  vga.In8(port::kInputStatus1);  // the index write is forgotten: the next byte is an index again
  EXPECT_FALSE(vga.AttributeFlipFlopIsData());
  // Without the reset this 04h would be taken as data for register 2, which is why that register
  // is checked too.
  vga.Out8(port::kAttribute, 0x04);
  vga.Out8(port::kAttribute, 0x11);
  EXPECT_EQ(vga.PaletteRegister(4), 0x11);
  EXPECT_EQ(vga.PaletteRegister(2), 0x02);
}

TEST_F(VgaGraphics, ScreenIsBlankWhileTheIndexHasBit5Clear) {
  vga.Store8(0, 0xFF);
  vga.In8(port::kInputStatus1);
  vga.Out8(port::kAttribute, 0x07);
  EXPECT_TRUE(vga.Blanked());
  EXPECT_EQ(Pixel(vga.Render(), 0, 0), (Rgb{0, 0, 0}));
  // The port still expects data here, so this byte goes into palette register 7 and is not an
  // index with bit 5 set.
  vga.Out8(port::kAttribute, 0x3F);
  vga.In8(port::kInputStatus1);
  vga.Out8(port::kAttribute, reg::kAttrPaletteSource);
  EXPECT_FALSE(vga.Blanked());
  EXPECT_EQ(Pixel(vga.Render(), 0, 0), (Rgb{255, 255, 255}));  // colour 15: register 15 = 3Fh
}

struct MapMaskCase {
  const char* name;
  bool word_write;
  u8 mask;
};
void PrintTo(const MapMaskCase& c, std::ostream* os) { *os << c.name; }

class VgaMapMask : public VgaGraphics, public testing::WithParamInterface<MapMaskCase> {};

TEST_P(VgaMapMask, StoresReachOnlyTheEnabledPlanes) {
  const u8 mask = GetParam().mask;
  if (GetParam().word_write) {
    // For planes 0 and 2 the word is 0502h; the branch below does the same in two byte writes.
    vga.Out16(port::kSequencerIndex, static_cast<u16>(mask << 8 | reg::kSeqMapMask));
  } else {
    vga.Out8(port::kSequencerIndex, reg::kSeqMapMask);
    vga.Out8(port::kSequencerData, mask);
  }
  EXPECT_EQ(vga.MapMask(), mask);
  vga.Store8(100, 0xC3);
  vga.Store16(0xFFFF, 0x5AA5);  // wraps: 0xFFFF gets A5h, 0 gets 5Ah
  // Planes outside the mask must still hold the zeros left by the mode set.
  for (int p = 0; p < 4; ++p) {
    const bool on = mask >> p & 1;
    EXPECT_EQ(vga.Plane(p)[100], on ? 0xC3 : 0) << p;
    EXPECT_EQ(vga.Plane(p)[0xFFFF], on ? 0xA5 : 0) << p;
    EXPECT_EQ(vga.Plane(p)[0], on ? 0x5A : 0) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VgaMapMask,
                         testing::Values(MapMaskCase{"plane0_word", true, 0x01}, MapMaskCase{"plane3_word", true, 0x08},
                                         MapMaskCase{"planes_0_and_2_word", true, 0x05},
                                         MapMaskCase{"all_word", true, 0x0F}, MapMaskCase{"none_word", true, 0x00},
                                         MapMaskCase{"plane1_bytes", false, 0x02},
                                         MapMaskCase{"planes_1_and_3_bytes", false, 0x0A}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(VgaGraphics, ScreenShowsVideoMemoryFromTheStartAddressWrappingAt65536) {
  const u16 start = 65536 - 40;
  vga.Out16(port::kSequencerIndex, 0x0102);
  vga.Store8(65535, 0x01);  // line 0, pixel 319
  vga.Store8(0, 0x80);      // line 0, pixel 320
  vga.Store8(80, 0x80);     // line 1 starts at 40: pixel 320
  SetStart(vga, start);
  EXPECT_EQ(vga.StartAddress(), start);
  const std::vector<u8> screen = vga.Render();
  const Rgb blue = {0, 0, 170};
  EXPECT_EQ(Pixel(screen, 319, 0), blue);
  EXPECT_EQ(Pixel(screen, 320, 0), blue);
  EXPECT_EQ(Pixel(screen, 318, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(screen, 320, 1), blue);
  EXPECT_EQ(Pixel(screen, 320, 2), (Rgb{0, 0, 0}));
}

TEST(VgaText, CellsAre8x19WithTheGlyphCentredAndAnUnderlineCursor) {
  Vga vga;
  vga.SetMode(mode::kText80x25);
  vga.Cell(1, 2) = TextCell{'A', 0x1E, TextCell::Half::kSingle};  // yellow on blue
  vga.Cell(3, 4) = TextCell{0x88, 0x17, TextCell::Half::kLead};
  vga.Cell(3, 5) = TextCell{0x9F, 0x17, TextCell::Half::kTrail};
  vga.SetTextCursor(20, 10);
  const std::vector<u8> screen = vga.Render();
  const Rgb yellow = {255, 255, 85}, blue = {0, 0, 170}, grey = {170, 170, 170}, black = {0, 0, 0};

  const u8* a = font::HalfWidth('A');
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool ink = y >= 1 && y < 17 && (a[y - 1] >> (7 - x) & 1);
      EXPECT_EQ(Pixel(screen, 16 + x, 19 + y), ink ? yellow : blue) << x << "," << y;
    }
  }
  const u8* kanji = font::FullWidth(0x889F);
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Each glyph line is two bytes, the left half first: x = 9 on the top line is bit 6 of byte
      // 1.
      const bool ink = y >= 1 && y < 17 && (kanji[2 * (y - 1) + x / 8] >> (7 - x % 8) & 1);
      EXPECT_EQ(Pixel(screen, 32 + x, 3 * 19 + y), ink ? grey : blue) << x << "," << y;
    }
  }
  // The cursor: two lines near the bottom of its cell.
  for (int x = 80; x < 88; ++x) {
    EXPECT_EQ(Pixel(screen, x, 20 * 19 + 16), grey);
    EXPECT_EQ(Pixel(screen, x, 20 * 19 + 17), grey);
    EXPECT_EQ(Pixel(screen, x, 20 * 19 + 18), black);
  }
}

}  // namespace
}  // namespace orv::platform
