// The screen as the terminal's pictures take it: its colour numbers and colours, scaled without
// a mixed colour, and where the picture goes in a terminal of a given size.
#ifdef ORV_HAVE_TERMINAL
#include "host/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <random>

#include "host/module/host_imports.h"
#include "platform/machine.h"

namespace orv::host {
namespace {

namespace port = platform::port;

// Every pixel of the capture, taken as the terminal module takes it (through the host's import
// table), has the colour that the adapter renders there.
void ExpectCaptureIsTheRendering(platform::Machine& pc) {
  orv_host state{.pc = &pc};
  const orv_host_imports imports = ImportsFor(state);
  ScreenPicture picture;
  picture.Capture(Host(imports));
  const std::vector<u8> rgb = pc.vga.Render();
  ASSERT_LE(picture.palette.size(), 16u);
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    const Rgb& c = picture.palette.at(picture.indices[i]);
    ASSERT_TRUE(c[0] == rgb[3 * i] && c[1] == rgb[3 * i + 1] && c[2] == rgb[3 * i + 2]) << "pixel " << i;
  }
}

TEST(ScreenPicture, GraphicsScreenFromThePlanesAtTheDisplayStart) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  std::mt19937 random(7);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < platform::kPlaneBytes; ++i) pc.vga.MutablePlane(p)[i] = static_cast<u8>(random());
  // A start address near the end of the planes, so that the screen wraps round them, and a
  // palette register and DAC entry of their own.
  pc.Out16(port::kCrtcIndex, 0xFF0C);
  pc.Out16(port::kCrtcIndex, 0xF00D);
  pc.In8(port::kInputStatus1);
  pc.Out8(port::kAttribute, 0x03);
  pc.Out8(port::kAttribute, 0x3F);
  pc.Out8(port::kAttribute, 0x20);
  pc.Out8(port::kDacWriteIndex, 0x3F);
  for (u8 v : {u8{10}, u8{20}, u8{30}}) pc.Out8(port::kDacData, v);
  ExpectCaptureIsTheRendering(pc);
}

TEST(ScreenPicture, TextScreenAndBlankScreenAsRendered) {
  platform::Machine pc;
  pc.SetVideoMode(platform::mode::kText80x25);
  pc.WriteStandardOutput("Orvale \x88\x9F\r\n");
  ExpectCaptureIsTheRendering(pc);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  pc.In8(port::kInputStatus1);
  pc.Out8(port::kAttribute, 0x00);  // palette source bit clear: the screen is blank
  ExpectCaptureIsTheRendering(pc);
}

TEST(ScaleIndices, TakesTheNearestPixelAtTwiceAndAtTwoThirds) {
  std::vector<u8> screen(platform::kScreenWidth * platform::kScreenHeight);
  for (int y = 0; y < platform::kScreenHeight; ++y)
    for (int x = 0; x < platform::kScreenWidth; ++x) screen[y * platform::kScreenWidth + x] = static_cast<u8>((x + 3 * y) % 16);
  for (const int width : {1280, 427}) {
    const int height = width * 3 / 4;
    std::vector<u8> scaled;
    ScaleIndices(screen, width, height, scaled);
    ASSERT_EQ(scaled.size(), static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sx = x * platform::kScreenWidth / width, sy = y * platform::kScreenHeight / height;
        ASSERT_EQ(scaled[y * width + x], screen[sy * platform::kScreenWidth + sx]) << x << "," << y;
      }
  }
}

struct PixelCase {
  TerminalSize size;
  bool keep_last_row;
  PixelPlacement placement;
};

class PixelPlacing : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelPlacing, ScalesLikeTheWindowAndCentresToACell) {
  EXPECT_EQ(PlacePixels(GetParam().size, GetParam().keep_last_row), GetParam().placement);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PixelPlacing,
    ::testing::Values(
        PixelCase{{.columns = 100, .rows = 50, .width = 1400, .height = 1000}, true, {.column = 4, .row = 0, .width = 1280, .height = 960}},
        PixelCase{{.columns = 128, .rows = 48, .width = 1280, .height = 960}, false, {.column = 0, .row = 0, .width = 1280, .height = 960}},
        // the row kept free makes it one time
        PixelCase{{.columns = 128, .rows = 48, .width = 1280, .height = 960}, true, {.column = 32, .row = 11, .width = 640, .height = 480}},
        // smaller than the screen: shrunk keeping 4:3
        PixelCase{{.columns = 80, .rows = 24, .width = 640, .height = 384}, false, {.column = 8, .row = 0, .width = 512, .height = 384}},
        // twice would fit, but the terminal takes pictures up to 1000 x 1000 only
        PixelCase{{.columns = 225, .rows = 82, .width = 1350, .height = 1066, .largest_width = 1000, .largest_height = 1000},
                  true, {.column = 59, .row = 22, .width = 640, .height = 480}},
        // no pixels told: cells of 10 x 20 assumed
        PixelCase{{.columns = 80, .rows = 25, .width = 0, .height = 0}, false, {.column = 8, .row = 0, .width = 640, .height = 480}},
        // at most four times, however large the terminal: an 8K screen, and one of 20000 x 20000 cells
        PixelCase{{.columns = 768, .rows = 216, .width = 7680, .height = 4320}, false, {.column = 256, .row = 60, .width = 2560, .height = 1920}},
        PixelCase{{.columns = 20000, .rows = 20000}, false, {.column = 9872, .row = 9952, .width = 2560, .height = 1920}}));

struct CellCase {
  TerminalSize size;
  CellPlacement placement;
};

class CellPlacing : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellPlacing, KeepsFourToThreeWithTheCellsShape) { EXPECT_EQ(PlaceCells(GetParam().size), GetParam().placement); }

INSTANTIATE_TEST_SUITE_P(
    Sizes, CellPlacing,
    ::testing::Values(
        // cells twice as high as wide: 4:3 is 8 columns for every 3 rows
        CellCase{{.columns = 200, .rows = 60}, {.column = 20, .row = 0, .columns = 160, .rows = 60}},
        CellCase{{.columns = 80, .rows = 40}, {.column = 0, .row = 5, .columns = 80, .rows = 30}},
        // square cells, as some terminals have
        CellCase{{.columns = 100, .rows = 100, .width = 1000, .height = 1000}, {.column = 0, .row = 12, .columns = 100, .rows = 75}},
        // at most 320 x 240 cells (a pixel a quarter), centred in what is left
        CellCase{{.columns = 20000, .rows = 20000}, {.column = 9840, .row = 9940, .columns = 320, .rows = 120}},
        CellCase{{.columns = 1000, .rows = 60}, {.column = 420, .row = 0, .columns = 160, .rows = 60}}));

}  // namespace
}  // namespace orv::host
#endif  // ORV_HAVE_TERMINAL
