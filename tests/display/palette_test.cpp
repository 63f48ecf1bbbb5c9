// Colours on the VGA: the port sequence of SetPalette and the DAC values at a brightness.
#include "support/load_fixture.h"
#include "display/palette.h"

namespace orv::test {
namespace {

using platform::PortEvent;

// Reads the palette through the DAC and the recorded port accesses, with colour 1 as the one that
// the tests vary.
class PaletteTest : public LoadFixture {
 protected:
  // Loads a small image whose palette holds `rgb` as colour 1 (the rest the test palette).
  void LoadWithColour(std::array<u8, 3> rgb, u16 brightness, u16 flags = 0x0F) {
    // Three bytes a colour, so colour 1 starts at byte 3 of the header's palette.
    PiHeader h = HeaderFor(8, 4);
    std::copy(rgb.begin(), rgb.end(), h.palette->begin() + 3);
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_EQ(Load(h.Bytes() + std::string(4, '\0'), 0, 0, flags, brightness), 0);
  }
};

TEST_F(PaletteTest, PortSequenceOfEveryColour) {
  LoadWithColour({0, 0, 0}, 100, 0x0E);
  std::vector<PortEvent> trace;
  pc().vga.Trace(&trace);
  display::SetPalette(pc());
  ASSERT_EQ(trace.size(), 16u * 11);
  const auto palette = TestPalette();
  for (u16 i = 0; i < 16; ++i) {
    // The read of 3DAh puts the attribute flip-flop back to index, so the first write to 3C0h
    // selects register i and the second fills it. An index without bit 5 blanks the screen, which
    // is why 20h follows a second reset. The DAC takes 6-bit values, hence the shift by 2 at
    // brightness 100.
    const std::vector<PortEvent> expected = {
        {PortEvent::Kind::kCli, 0, 0},
        {PortEvent::Kind::kIn8, 0x3DA, 0},
        {PortEvent::Kind::kOut8, 0x3C0, i},
        {PortEvent::Kind::kOut8, 0x3C0, i},
        {PortEvent::Kind::kIn8, 0x3DA, 0},
        {PortEvent::Kind::kOut8, 0x3C0, 0x20},
        {PortEvent::Kind::kOut8, 0x3C8, i},
        {PortEvent::Kind::kOut8, 0x3C9, static_cast<u16>(i == 1 ? 0 : palette[3 * i] >> 2)},
        {PortEvent::Kind::kOut8, 0x3C9, static_cast<u16>(i == 1 ? 0 : palette[3 * i + 1] >> 2)},
        {PortEvent::Kind::kOut8, 0x3C9, static_cast<u16>(i == 1 ? 0 : palette[3 * i + 2] >> 2)},
        {PortEvent::Kind::kSti, 0, 0}};
    EXPECT_EQ(std::vector<PortEvent>(trace.begin() + 11 * i, trace.begin() + 11 * (i + 1)), expected) << i;
    EXPECT_EQ(pc().vga.PaletteRegister(i), i);
  }
  EXPECT_FALSE(pc().vga.Blanked());
}

// Untraced, the palette goes in one call a colour: the registers end as the port writes leave
// them, and so does the DAC write index, which the next data write shows.
TEST_F(PaletteTest, OneCallAColourLeavesWhatThePortsLeave) {
  LoadWithColour({0x48, 0x9C, 0xFC}, 70, 0x0E);
  platform::Machine& direct = pc();
  platform::Machine ports(direct.memory.Paragraphs());
  ports.SetVideoMode(platform::mode::kGraphics640x480);
  // The second machine loads nothing itself: the first 64 KB and the decoder's state are copied,
  // so that SetPalette finds the same load on both.
  std::copy(direct.memory.At(0, 0), direct.memory.At(0, 0) + 0x10000, ports.memory.At(0, 0));
  pi::DecoderOf(ports) = pi::DecoderOf(direct);
  std::vector<PortEvent> trace;
  // The trace is what sends this machine through the single port writes; the untraced one takes
  // the one-call path.
  ports.vga.Trace(&trace);
  // From this state the first read of 3DAh matters: without the reset, the first index would be
  // taken as data.
  direct.vga.Out8(0x3C0, 0x05);  // both start with the flip-flop on data
  ports.vga.Out8(0x3C0, 0x05);
  display::SetPalette(direct);
  display::SetPalette(ports);
  ports.vga.Trace(nullptr);
  // No index is set before this write, so it lands where the palette load left off: after colour
  // 15, in the red value of entry 16. A different index would show in the comparison of all 256
  // entries.
  for (platform::Machine* m : {&direct, &ports}) m->vga.Out8(0x3C9, 0x2A);
  for (int i = 0; i < 0x15; ++i) EXPECT_EQ(direct.vga.PaletteRegister(i), ports.vga.PaletteRegister(i)) << i;
  for (int e = 0; e < 256; ++e) EXPECT_EQ(direct.vga.Dac(e), ports.vga.Dac(e)) << e;
  EXPECT_EQ(direct.vga.AttributeFlipFlopIsData(), ports.vga.AttributeFlipFlopIsData());
  EXPECT_EQ(direct.vga.Blanked(), ports.vga.Blanked());
  EXPECT_EQ(direct.InterruptsEnabled(), ports.InterruptsEnabled());
  // 48h is 18 in 6 bits, and 70 percent of it is 12.6, rounded to 13. Likewise 39 gives 27 and 63
  // gives 44.
  EXPECT_EQ(direct.vga.Dac(1), (std::array<u8, 3>{0x0D, 0x1B, 0x2C}));
}

// Colour 1 as 8-bit RGB in the file, the brightness passed to the load, and the 6-bit DAC values
// expected from them.
struct Scaling {
  const char* name;
  std::array<u8, 3> rgb;
  u16 brightness;
  std::array<u8, 3> dac;
};

class Scalings : public PaletteTest, public testing::WithParamInterface<Scaling> {};

TEST_P(Scalings, GiveTheDacValues) {
  LoadWithColour(GetParam().rgb, GetParam().brightness);
  EXPECT_EQ(pc().vga.Dac(1), GetParam().dac);
}

// Each component loses its low two bits, is scaled by brightness / 100, rounded to nearest and
// held at 63. Half of 63 is 31.5 and gives 32. Only the low byte of the brightness counts: 300
// becomes 44, so 60 gives 26. At 255, 28 would be 71 and is held, while 4 gives 10.
INSTANTIATE_TEST_SUITE_P(
    Brightness, Scalings,
    testing::Values(Scaling{"Full", {0xF0, 0x70, 0xFF}, 100, {60, 28, 63}},
                    Scaling{"LowBitsNeverCount", {0x73, 0x70, 0x03}, 100, {28, 28, 0}},
                    Scaling{"Half", {0xF0, 0x70, 0xFF}, 50, {30, 14, 32}},
                    Scaling{"Off", {0xF0, 0x70, 0xFF}, 0, {0, 0, 0}},
                    Scaling{"ThreeHundredIsFortyFour", {0xF0, 0x70, 0xFF}, 300, {26, 12, 28}},
                    Scaling{"AboveSixtyThreeHeld", {0xF0, 0x70, 0x10}, 255, {63, 63, 10}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(PaletteTest, SetBrightnessKeepsThePaletteAndStoresTheValue) {
  LoadWithColour({0xF0, 0x70, 0xFF}, 100);
  const auto image = VideoImage(0, 0, 8, 4);
  // Brightness 0 is the hard case: the full colours can come back afterwards only if scaling
  // starts from the stored palette and not from the last DAC values.
  display::SetBrightness(pc(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc().vga.Dac(i), (std::array<u8, 3>{0, 0, 0})) << i;
  EXPECT_EQ(Wa().Byte(pi::param::kPaletteBrightness), 0);
  display::SetBrightness(pc(), 100);
  EXPECT_EQ(pc().vga.Dac(1), (std::array<u8, 3>{60, 28, 63}));
  EXPECT_EQ(VideoImage(0, 0, 8, 4), image);
}

TEST_F(PaletteTest, DefaultPaletteColours) {
  PiHeader h = HeaderFor(8, 4);
  // With no palette in the header the default one applies. At 50 percent, blue 30 and 14 come from
  // 60 and 28.
  h.palette.reset();
  ASSERT_EQ(Load(h.Bytes() + std::string(4, '\0'), 0, 0, 0x0F, 50), 0);
  EXPECT_EQ(pc().vga.Dac(9), (std::array<u8, 3>{0, 0, 30}));
  EXPECT_EQ(pc().vga.Dac(1), (std::array<u8, 3>{0, 0, 14}));
}

// Each machine remembers its own last load: another machine's load in between changes nothing
// of what this one's brightness finds.
TEST_F(PaletteTest, AnotherMachinesLoadLeavesThisOnesImage) {
  LoadWithColour({0xF0, 0x70, 0xFF}, 100);
  platform::Machine other;
  other.SetVideoMode(platform::mode::kGraphics640x480);
  PiHeader h = HeaderFor(8, 4);
  h.palette.reset();
  ASSERT_EQ(pi::LoadImage(other, display::kScreenOutput, Put("other.pi", h.Bytes() + std::string(4, '\0')), 0, other.memory.Paragraphs(),
                          0, 0, 100, pi::load_flag::kDefault),
            0);
  // Had the other load replaced this machine's palette, colour 1 would now be the default 0, 0,
  // 14. The other machine's DAC must in turn stay at full brightness.
  display::SetBrightness(pc(), 50);
  EXPECT_EQ(pc().vga.Dac(1), (std::array<u8, 3>{30, 14, 32}));
  EXPECT_EQ(other.vga.Dac(1), (std::array<u8, 3>{0, 0, 28}));
}

TEST(PaletteBeforeAnyLoad, DoesNothing) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  std::vector<PortEvent> trace;
  pc.vga.Trace(&trace);
  // With no load there is no palette to scale: no port is touched, and the 30 is not even stored.
  display::SetBrightness(pc, 30);
  display::SetPalette(pc);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(pc.memory.Data()[pi::param::kPaletteBrightness], 0);
}

}  // namespace
}  // namespace orv::test
