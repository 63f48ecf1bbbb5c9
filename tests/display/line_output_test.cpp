// The line output: the byte grid in video memory and the PlaneCopy, the two paths, scrolling
// while loading and the end of a load.
#include "support/load_fixture.h"
#include "display/line_output.h"

namespace orv::test {
namespace {

using platform::PortEvent;
namespace param = pi::param;

// Builds small picture streams, loads them through the fixture and reads back the planes, the
// PlaneCopy and the load's parameter fields. A test that checks register writes hands trace_ to
// the VGA before the step it watches.
class LineOutputTest : public LoadFixture {
 protected:
  // A picture whose lines all repeat `line`: the line as literal pairs, then one line up.
  StreamBuilder Repeating(const std::vector<int>& line, int height) {
    const int width = static_cast<int>(line.size());
    std::vector<int> pixels;
    for (int i = 0; i < 2 * width + 2; ++i) pixels.push_back(line[i % width]);
    StreamBuilder b(width);
    b.Start(pixels[0], pixels[1]).Copy(2, 1);
    std::vector<std::pair<int, int>> pairs;
    // Pixels go into the stream in pairs, so an odd width needs two lines to come out even: for
    // width 13 the start pair and 12 literal pairs make 26 pixels, two whole lines.
    for (int i = 2; i < 2 * width; i += 2) pairs.emplace_back(pixels[i], pixels[i + 1]);
    // The count is in pairs: width * height / 2 alone would cover the picture, and 2 * width more
    // (four lines) carry the run past its last pixel.
    b.Literal(pairs).Copy(1, static_cast<std::uint64_t>(width) * height / 2 + 2 * width);
    return b;
  }
  i16 LoadStream(int width, int height, const StreamBuilder& b, i16 x = 0, i16 y = 0, u16 flags = 0x0F) {
    return Load(HeaderFor(width, height).Bytes() + b.Finish(), x, y, flags);
  }
  std::vector<u16> DisplayStarts() {
    std::vector<u16> starts;
    // A display start is four writes in a row: index 0Ch, high byte, index 0Dh, low byte. So the
    // values sit one and three events after the match: 12h and 34h give 1234h.
    for (std::size_t i = 0; i + 3 < trace_.size(); ++i)
      if (trace_[i] == PortEvent{PortEvent::Kind::kOut8, 0x3D4, 0x0C})
        starts.push_back(static_cast<u16>(trace_[i + 1].value << 8 | trace_[i + 3].value));
    return starts;
  }
  std::vector<PortEvent> trace_;
};

TEST_F(LineOutputTest, EightPixelsInOneWholeByte) {
  ASSERT_EQ(LoadStream(8, 1, Repeating({5, 10, 3, 15, 0, 1, 8, 6}, 1)), 0);
  // Bit 7 is the leftmost pixel, and plane p holds bit p of each colour. Bit 0 of 5, 10, 3, 15, 0,
  // 1, 8, 6 reads 10110100, which is B4h.
  const u8 expected[4] = {0xB4, 0x71, 0x91, 0x52};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(pc().vga.Plane(p)[0], expected[p]) << p;
  EXPECT_EQ(pc().vga.MapMask(), 0x08);
}

TEST_F(LineOutputTest, FirstWholeAndLastBytesInVideoMemoryAndPlaneCopy) {
  // ImageX 5, width 13, 804 lines so that a PlaneCopy is kept; the screen held colour 15 before.
  for (int p = 0; p < 4; ++p) std::memset(pc().vga.MutablePlane(p), 0xFF, 65536);
  // The lead of 5 and 13 pixels span 18 bits, so 3 byte columns and 12 PlaneCopy bytes a line, the
  // four planes side by side. Pixels 9, 4, 15 take the low three bits of the first byte: 101 in
  // plane 0. The bits around the image become 0 although the screen held ones.
  ASSERT_EQ(LoadStream(13, 804, Repeating({9, 4, 15, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}, 804), 5, 0), 0);
  ASSERT_EQ(Wa().Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy, 2);
  const u8 line[12] = {0x05, 0x01, 0x03, 0x05, 0xAA, 0x66, 0x1E, 0x01, 0x40, 0x00, 0xC0, 0xC0};
  const u8* copy = pc().memory.At(pi::layout::kPlaneCopyParagraphs, 0);
  for (int y : {0, 1, 803})
    EXPECT_EQ(std::vector<u8>(copy + 12 * y, copy + 12 * y + 12), std::vector<u8>(line, line + 12)) << y;
  for (int g = 0; g < 3; ++g)
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc().vga.Plane(p)[80 * 10 + g], line[4 * g + p]) << g << p;
  EXPECT_EQ(pc().vga.Plane(0)[80 * 10 + 3], 0xFF);
  // The segment moves on 3 paragraphs for four lines of 12 bytes (48 bytes), and 804 lines are 201
  // such groups.
  EXPECT_EQ(Field(param::kPlaneSegment), pi::layout::kPlaneCopyParagraphs + 201 * 3);
}

TEST_F(LineOutputTest, LineEndingInsideItsFirstByte) {
  for (int p = 0; p < 4; ++p) std::memset(pc().vga.MutablePlane(p), 0xFF, 65536);
  ASSERT_EQ(LoadStream(2, 4, Repeating({9, 6}, 4), 3, 0), 0);
  // Pixels 3 and 4 of the byte; the rest of the byte colour 0, the next byte untouched.
  const u8 expected[4] = {0x10, 0x08, 0x08, 0x10};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(pc().vga.Plane(p)[80 * 3], expected[p]) << p;
    EXPECT_EQ(pc().vga.Plane(p)[80 * 3 + 1], 0xFF) << p;
  }
}

// One image size and the screen position it is loaded at; the name becomes the test's suffix.
struct Placement {
  const char* name;
  int width, height;
  i16 x, y;
};

class Placements : public LineOutputTest, public testing::WithParamInterface<Placement> {};

TEST_P(Placements, LandWhereTheGridPutsThem) {
  const Placement& c = GetParam();
  const StreamBuilder b = NoiseStream(c.width, c.height, static_cast<unsigned>(c.width * 7 + c.height));
  ASSERT_EQ(LoadStream(c.width, c.height, b, c.x, c.y), 0);
  const auto expected = FirstPixels(b.Pixels(), static_cast<std::size_t>(c.width) * c.height);
  // Only x modulo 8 shifts pixels within a byte: x = 13 starts at byte 1 with a lead of 5.
  const int lead = c.x & 7;
  if (Wa().Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy) {
    EXPECT_EQ(PlaneCopyImage(lead, c.width, c.height), expected);
  }
  // Video memory keeps the last 819 lines; a wide image shows the grid's leftmost 640 pixels.
  const int shown_width = std::min(c.width, 640 - lead);
  const int first = std::max<int>(c.y, c.y + c.height - 819);
  for (int y = first; y < c.y + c.height; ++y) {
    std::vector<u8> row(expected.begin() + static_cast<std::ptrdiff_t>(y - c.y) * c.width, expected.begin() + static_cast<std::ptrdiff_t>(y - c.y) * c.width + shown_width);
    // Without a PlaneCopy, an image wider than the screen line runs on into the next video line,
    // so its rows are compared only if they fit.
    if (Wa().Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy || c.width + lead <= 640) {
      ASSERT_EQ(VideoImage(c.x, y, shown_width, 1), row) << y;
    }
  }
}

// Most heights are not multiples of four, the number of lines a full output call handles, so that
// the shorter last call is covered too.
INSTANTIATE_TEST_SUITE_P(
    Grid, Placements,
    testing::Values(Placement{"Width2", 2, 9, 0, 0}, Placement{"Width3AtX7", 3, 5, 7, 2}, Placement{"Width5", 5, 13, 0, 0},
                    Placement{"Width4AtX4", 10, 6, 4, 0}, Placement{"Odd333x217AtX13", 333, 217, 13, 3},
                    Placement{"Width640", 640, 10, 0, 0}, Placement{"Wide1000AtX3", 1000, 21, 3, 0},
                    Placement{"Widest1280", 1280, 7, 0, 0}, Placement{"Widest1280AtX5", 1280, 6, 5, 1},
                    Placement{"Tall900", 64, 900, 8, 0}, Placement{"BelowTheWrap", 16, 40, 0, 800}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(LineOutputTest, DirectPathRunsOnIntoTheNextLine) {
  // 1,280 pixels with bit 7: each line's bytes 80 to 159 run into the next video line, where the
  // next image line covers them; the last line's run-on stays below the image.
  const StreamBuilder b = NoiseStream(1280, 4, 3);
  // This holds only because lines go out from top to bottom: line y + 1 must store after line y to
  // cover its run-on.
  ASSERT_EQ(LoadStream(1280, 4, b, 0, 0, 0x8F), 0);
  const auto pixels = b.Pixels();
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(VideoImage(0, y, 640, 1), std::vector<u8>(pixels.begin() + 1280 * y, pixels.begin() + 1280 * y + 640));
  EXPECT_EQ(VideoImage(0, 4, 640, 1), std::vector<u8>(pixels.begin() + 1280 * 3 + 640, pixels.begin() + 1280 * 4));
}

TEST_F(LineOutputTest, ScrollsWhileTheImageGrowsBelowTheScreen) {
  pc().vga.Trace(&trace_);
  ASSERT_EQ(LoadStream(640, 600, Repeating(std::vector<int>(640, 3), 600)), 0);
  const std::vector<u16> starts = DisplayStarts();
  ASSERT_EQ(starts.size(), 1u + 30u);  // the reset, then one for each call from lines 480-483 on
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 320);
  EXPECT_EQ(starts.back(), 9600);
  EXPECT_EQ(pc().vga.StartAddress(), 9600);
  EXPECT_EQ(Field(param::kScrollLine), 120);
  EXPECT_EQ(Wa().Byte(param::kLoadStatus) & pi::load_status::kScreenFull, 1);
}

TEST_F(LineOutputTest, LastCallOutputsWhatIsLeft) {
  // 602 is 150 calls of four lines and two lines over; those two must still be output and
  // scrolled, which takes the scroll line from 120 to 122.
  ASSERT_EQ(LoadStream(640, 602, Repeating(std::vector<int>(640, 3), 602)), 0);
  EXPECT_EQ(Field(param::kScrollLine), 122);
  EXPECT_EQ(pc().vga.StartAddress(), 122 * 80);
  EXPECT_EQ(Field(param::kVramOffset), 602 * 80);
}

TEST_F(LineOutputTest, ImageAboveLine480NeverMovesTheDisplay) {
  pc().vga.Trace(&trace_);
  // The last line is 80 + 400 - 1 = 479, the lowest that still fits, so the reset is the only
  // write of the display start.
  ASSERT_EQ(LoadStream(64, 400, Repeating(std::vector<int>(64, 3), 400), 0, 80), 0);
  EXPECT_EQ(DisplayStarts(), std::vector<u16>{0});
  EXPECT_EQ(Wa().Byte(param::kLoadStatus) & pi::load_status::kScreenFull, 0);
}

TEST_F(LineOutputTest, BitSevenWritesStraightToVideoMemory) {
  pc().vga.Trace(&trace_);
  u8* copy = pc().memory.At(pi::layout::kPlaneCopyParagraphs, 0);
  // A marker that colour 3 cannot produce, as its plane bytes are FFh or 0. It must survive the
  // load even though the status reports a PlaneCopy.
  std::memset(copy, 0xA5, 1000);
  ASSERT_EQ(LoadStream(1000, 600, Repeating(std::vector<int>(1000, 3), 600), 0, 0, 0x8F), 0);
  EXPECT_EQ(DisplayStarts(), std::vector<u16>{0});
  EXPECT_EQ(Wa().Byte(param::kLoadStatus) & pi::load_status::kPlaneCopy, 2);
  EXPECT_EQ(copy[0], 0xA5);
  EXPECT_EQ(copy[999], 0xA5);
  EXPECT_EQ(Field(param::kPlaneSegment), pi::layout::kPlaneCopyParagraphs);
  EXPECT_EQ(VideoPixel(0, 599), 3);
}

TEST_F(LineOutputTest, WriteDisplayStartWithInterruptsOff) {
  pc().vga.Trace(&trace_);
  // An interrupt handler that selected another CRTC register between an index write and its data
  // write would send the byte to the wrong register, hence the CLI and STI around all four.
  display::WriteDisplayStart(pc(), 0x1234);
  const std::vector<PortEvent> expected = {
      {PortEvent::Kind::kCli, 0, 0},         {PortEvent::Kind::kOut8, 0x3D4, 0x0C}, {PortEvent::Kind::kOut8, 0x3D5, 0x12},
      {PortEvent::Kind::kOut8, 0x3D4, 0x0D}, {PortEvent::Kind::kOut8, 0x3D5, 0x34}, {PortEvent::Kind::kSti, 0, 0}};
  EXPECT_EQ(trace_, expected);
  EXPECT_EQ(pc().vga.StartAddress(), 0x1234);
}

TEST_F(LineOutputTest, DirectPathPortSequenceOfAByteColumn) {
  ASSERT_EQ(LoadStream(8, 1, Repeating({1, 2, 3, 4, 5, 6, 7, 8}, 1)), 0);
  // Attached after the first load, so that only the second is recorded. Tracing also turns off the
  // inline path of Out16, which records nothing.
  pc().vga.Trace(&trace_);
  ASSERT_EQ(LoadStream(8, 1, Repeating({1, 2, 3, 4, 5, 6, 7, 8}, 1), 0, 0, 0x0E), 0);
  std::vector<u16> masks;
  for (const PortEvent& e : trace_)
    if (e.kind == PortEvent::Kind::kOut16 && e.port == 0x3C4) masks.push_back(e.value);
  EXPECT_EQ(masks, (std::vector<u16>{0x0102, 0x0202, 0x0402, 0x0802}));
}

}  // namespace
}  // namespace orv::test
