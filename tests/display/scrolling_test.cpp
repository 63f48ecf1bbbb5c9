// Moving the display start, the column refresh from the PlaneCopy, clearing the screen.
#include "support/load_fixture.h"
#include "display/line_output.h"
#include "display/scrolling.h"

namespace orv::test {
namespace {

namespace param = pi::param;

// Fills the PlaneCopy with known bytes, so that a byte found in video memory shows which line,
// byte column and plane it was fetched from. line_bytes_ holds the byte columns of the last
// LoadAndMark.
class ScrollingTest : public LoadFixture {
 protected:
  // Loads a picture of colour 0 so that the ParamBlock and the PlaneCopy are set up, then puts
  // a known byte at every PlaneCopy place: it tells line, byte column and plane apart.
  void LoadAndMark(int width, int height, i16 x = 0, i16 y = 0, u16 flags = 0x0F) {
    StreamBuilder b(width);
    b.Start(0, 0).Copy(1, static_cast<std::uint64_t>(width) * (height + 4));
    ASSERT_EQ(Load(HeaderFor(width, height).Bytes() + b.Finish(), x, y, flags), 0);
    // The lead counts towards the span, rounded up to whole bytes: 1000 pixels take 125, 1001 take
    // 126.
    line_bytes_ = ((x & 7) + width + 7) / 8;
    u8* copy = pc().memory.At(pi::layout::kPlaneCopyParagraphs, 0);
    // This must follow the load, which writes the PlaneCopy itself. Index i is 4 * byte column +
    // plane.
    for (int l = 0; l < height; ++l)
      for (int i = 0; i < 4 * line_bytes_; ++i) copy[static_cast<std::size_t>(l) * 4 * line_bytes_ + i] = Mark(l, i);
  }
  // A step of one line changes the byte by 7 and one of a plane by 13, modulo 256, so neighbouring
  // places differ.
  static u8 Mark(int line, int index) { return static_cast<u8>(line * 7 + index * 13 + 1); }
  u8 Video(int p, u32 offset) { return pc().vga.Plane(p)[static_cast<u16>(offset)]; }
  void FillVideo(u8 value) {
    for (int p = 0; p < 4; ++p) std::memset(pc().vga.MutablePlane(p), value, 65536);
  }
  int line_bytes_ = 0;
};

TEST_F(ScrollingTest, SetDisplayStartValues) {
  // The start is row * 80 + column * 2, modulo 64 KB: a column is two bytes, or 16 pixels. Row 820
  // gives 65600 - 65536 = 64, and column -1 gives 65534.
  for (auto [column, row, start] : {std::tuple{0, 0, 0}, std::tuple{1, 120, 9602}, std::tuple{3, 0, 6},
                                    std::tuple{0, 820, 64}, std::tuple{-1, 0, 65534}}) {
    display::SetDisplayStart(pc(), static_cast<i16>(column), static_cast<i16>(row));
    EXPECT_EQ(pc().vga.StartAddress(), start) << column << "," << row;
  }
}

TEST_F(ScrollingTest, ResetDisplayStartLeavesAspectOneTwoAlone) {
  for (auto [aspect, start] : {std::pair{0x0102, 500}, std::pair{0x0201, 0}, std::pair{0x0000, 0}, std::pair{0x0101, 0}}) {
    // A start other than 0 makes a reset visible; of these four aspects only 0102h keeps the 500.
    display::WriteDisplayStart(pc(), 500);
    display::ResetDisplayStart(pc(), static_cast<u16>(aspect));
    EXPECT_EQ(pc().vga.StartAddress(), start) << aspect;
  }
}

TEST_F(ScrollingTest, RedrawColumnWorkedExample) {
  LoadAndMark(1000, 600);
  ASSERT_EQ(line_bytes_, 125);
  display::SetDisplayStart(pc(), 1, 120);
  EXPECT_EQ(pc().vga.StartAddress(), 9602);
  // Column 40 is byte columns 80 and 81, so PlaneCopy indexes 320 and 324. With the start at 9602,
  // offset 9680 is byte 78 of the top line: the two bytes at the right edge.
  display::RedrawColumn(pc(), 40, 120, 9680);
  for (int p = 0; p < 4; ++p)
    for (int r : {0, 1, 250, 479}) {
      EXPECT_EQ(Video(p, 9680 + 80 * r), Mark(120 + r, 320 + p)) << p << " " << r;
      EXPECT_EQ(Video(p, 9681 + 80 * r), Mark(120 + r, 324 + p)) << p << " " << r;
    }
  EXPECT_EQ(pc().vga.MapMask(), 0x08);
}

TEST_F(ScrollingTest, RedrawColumnCopiesAtMost480Lines) {
  for (auto [height, lines] : {std::pair{300, 300}, std::pair{600, 480}}) {
    LoadAndMark(1000, height);
    // The load draws on the screen too, so the marker goes in after it. The line just past the
    // last one copied must still hold it.
    FillVideo(0xEE);
    display::RedrawColumn(pc(), 5, 0, 0);
    EXPECT_EQ(Video(2, 80 * (lines - 1)), Mark(lines - 1, 40 + 2)) << height;
    EXPECT_EQ(Video(2, 80 * lines), 0xEE) << height;
  }
}

TEST_F(ScrollingTest, RedrawColumnReadsEveryLineAtItsOwnStart) {
  // Span 1,001: 126 bytes a line, 504 a PlaneCopy line; row 3 is not a multiple of 4.
  LoadAndMark(1001, 600);
  ASSERT_EQ(line_bytes_, 126);
  display::RedrawColumn(pc(), 62, 3, 1000);
  for (int p = 0; p < 4; ++p)
    for (int r : {0, 1, 477}) {
      EXPECT_EQ(Video(p, 1000 + 80 * r), Mark(3 + r, 496 + p)) << p << " " << r;
      EXPECT_EQ(Video(p, 1001 + 80 * r), Mark(3 + r, 500 + p)) << p << " " << r;
    }
}

TEST_F(ScrollingTest, RedrawColumnDrawsColourZeroOutsideThePlaneCopy) {
  // Lines past the image's last one, and a byte column past its grid (1,000 pixels: 125 bytes).
  LoadAndMark(1000, 600, 0, 100);
  FillVideo(0xEE);
  // Row 200 counts from the image's own first line, not from its y of 100. 400 lines remain, and
  // the other 80 of the 480 are drawn as 0. The offsets wrap past 65535 on the way.
  display::RedrawColumn(pc(), 62, 200, 65500);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Video(p, 65500), Mark(200, 496 + p));
    EXPECT_EQ(Video(p, 65501), 0);  // byte column 125
    EXPECT_EQ(Video(p, 65500 + 80 * 399), Mark(599, 496 + p));
    EXPECT_EQ(Video(p, 65500 + 80 * 400), 0);  // line 600
    EXPECT_EQ(Video(p, 65500 + 80 * 479), 0);
    EXPECT_EQ(Video(p, 65500 + 80 * 480), 0xEE);
  }
}

TEST_F(ScrollingTest, RedrawColumnWithoutAPlaneCopyDrawsNothing) {
  // An image of 640 by 200 fits the screen and needs no PlaneCopy; with bit 7 the load writes
  // straight to video memory. The marked bytes are there in both cases and must not be drawn.
  for (u16 flags : {u16{0x0F}, u16{0x8F}}) {
    LoadAndMark(flags == 0x0F ? 640 : 1000, 200, 0, 0, flags);
    FillVideo(0xEE);
    display::RedrawColumn(pc(), 0, 0, 0);
    EXPECT_EQ(Video(0, 0), 0xEE) << flags;
    EXPECT_EQ(Video(3, 80 * 100 + 1), 0xEE) << flags;
  }
}

TEST(RedrawColumnBeforeAnyLoad, DoesNothing) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  std::vector<platform::PortEvent> trace;
  pc.vga.Trace(&trace);
  display::RedrawColumn(pc, 0, 0, 0);
  EXPECT_TRUE(trace.empty());
}

TEST_F(ScrollingTest, ClearScreenKeepsLines800To818) {
  FillVideo(0x5A);
  display::WriteDisplayStart(pc(), 4000);
  // 800 lines of 80 bytes are 64000, so the bytes from there to 65535 keep their marker. The
  // display start stays too, and the map mask is left with all four planes enabled.
  display::ClearScreen(pc());
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Video(p, 0), 0);
    EXPECT_EQ(Video(p, 63999), 0);
    EXPECT_EQ(Video(p, 64000), 0x5A);
    EXPECT_EQ(Video(p, 65535), 0x5A);
  }
  EXPECT_EQ(pc().vga.MapMask(), 0x0F);
  EXPECT_EQ(pc().vga.StartAddress(), 4000);
}

}  // namespace
}  // namespace orv::test
