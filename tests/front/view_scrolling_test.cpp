// The view's scrolling: where it starts, the steps up and down, and the sideways steps that
// must leave the screen showing the image's own pixels wherever the image lies.
#include <gtest/gtest.h>

#include "support/view_fixture.h"

namespace orv::front {
namespace {

using platform::key::kDown;
using platform::key::kLeft;
using platform::key::kRight;
using platform::key::kUp;
using test::ExpectImageShown;
using test::ViewRun;

constexpr int kW = platform::kScreenWidth, kH = platform::kScreenHeight;

struct VerticalCase {
  std::string name;
  int width, height, y;
  std::vector<u16> keys;
  std::vector<int> rows;  // the display row at each wait
};
void PrintTo(const VerticalCase& c, std::ostream* os) { *os << c.name; }

class VerticalTest : public testing::TestWithParam<VerticalCase> {};

TEST_P(VerticalTest, StartsAtTheBottomAndStepsByFour) {
  const VerticalCase& c = GetParam();
  ViewRun run(c.keys);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  run.program.settings.PosX = 0;
  run.program.settings.PosY = static_cast<i16>(c.y);
  const tools::PiPicture picture = test::PatternPicture(c.width, c.height);
  run.Write("tall.pi", picture);

  EXPECT_EQ(run.View("tall.pi"), 0);  // the script ran out at a wait
  ASSERT_EQ(run.host.starts.size(), c.rows.size());
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(run.host.starts[i], static_cast<u16>(c.rows[i] * 80)) << "wait " << i;
    ExpectImageShown(run.host.colours[i], picture, 0, c.y, c.rows[i], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, VerticalTest,
    testing::Values(
        // ScrollLimitY 10: up rounds to 8, then 4 and 0; down goes 4 and 8 and stops there.
        VerticalCase{"LimitTen", 640, 490, 0, {kUp, kUp, kUp, kUp, kDown, kDown, kDown},
                     {10, 8, 4, 0, 0, 4, 8, 8}},
        // Typed capitals are the arrows' scan codes.
        VerticalCase{"CapitalsScroll", 640, 490, 0, test::Typed("HHPP"), {10, 8, 4, 8, 8}},
        VerticalCase{"ThousandLines", 640, 1000, 0, {kUp, kDown, kDown}, {520, 516, 520, 520}},
        VerticalCase{"PlacedLower", 640, 400, 100, {kUp, kUp, kDown}, {20, 16, 12, 16}},
        VerticalCase{"NoTallerThanTheScreen", 640, 480, 0, {kUp, kDown, kLeft, kRight}, {0, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<VerticalCase>& i) { return i.param.name; });

struct PlaceCase {
  std::string name;
  int x, y, width, height;
  int limit_y, limit_x;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SidewaysTest : public testing::TestWithParam<PlaceCase> {};

// Four steps left and four right from the right edge, where the first pass leaves the view;
// the steps stop at column 0 and at ScrollLimitX.
TEST_P(SidewaysTest, EveryStepShowsTheImagesOwnPixels) {
  const PlaceCase& c = GetParam();
  const std::vector<u16> keys = {kLeft, kLeft, kLeft, kLeft, kRight, kRight, kRight, kRight};
  ViewRun run(keys);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  run.program.settings.PosX = static_cast<i16>(c.x);
  run.program.settings.PosY = static_cast<i16>(c.y);
  const tools::PiPicture picture = test::PatternPicture(c.width, c.height);
  run.Write("wide.pi", picture);

  EXPECT_EQ(run.View("wide.pi"), 0);
  ASSERT_EQ(run.host.starts.size(), keys.size() + 1);
  int column = c.limit_x;
  for (std::size_t i = 0; i <= keys.size(); ++i) {
    if (i > 0) column = keys[i - 1] == kLeft ? std::max(column - 1, 0) : std::min(column + 1, c.limit_x);
    SCOPED_TRACE("wait " + std::to_string(i));
    EXPECT_EQ(run.host.starts[i], static_cast<u16>(c.limit_y * 80 + column * 2));
    ExpectImageShown(run.host.colours[i], picture, c.x, c.y, c.limit_y, column);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SidewaysTest,
    testing::Values(PlaceCase{"AtOrigin", 0, 0, 1000, 600, 120, 22},
                    PlaceCase{"ToTheLeftEdge", 0, 0, 700, 300, 0, 3},
                    PlaceCase{"LowerThanTheView", 100, 20, 1000, 400, 0, 28},
                    PlaceCase{"OddGridByte", 8, 0, 900, 500, 20, 16},
                    PlaceCase{"OddGridByteLower", 24, 8, 700, 480, 8, 5},
                    PlaceCase{"InsideAByte", 4, 30, 1001, 520, 70, 22},
                    PlaceCase{"WidestLowerRight", 200, 50, 1280, 500, 70, 52}),
    [](const testing::TestParamInfo<PlaceCase>& i) { return i.param.name; });

// After scrolling up above a lower image's top, a sideways step still draws the image's lines
// where the screen shows them.
TEST(SidewaysTest, StepAtARowAboveTheImage) {
  const std::vector<u16> keys = {kUp, kUp, kUp, kUp, kUp, kLeft};
  ViewRun run(keys);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  run.program.settings.PosX = 16;
  run.program.settings.PosY = 40;
  const tools::PiPicture picture = test::PatternPicture(800, 460);  // ScrollLimitY 20, ScrollLimitX 11
  run.Write("wide.pi", picture);

  EXPECT_EQ(run.View("wide.pi"), 0);
  ASSERT_EQ(run.host.starts.size(), keys.size() + 1);
  EXPECT_EQ(run.host.starts.back(), 0 * 80 + 10 * 2);
  // Only the column that came into view is drawn anew: the left 16 pixels.
  const std::vector<u8>& screen = run.host.colours.back();
  for (int sy = 40; sy < kH; ++sy)
    for (int sx = 0; sx < 16; ++sx)
      ASSERT_EQ(screen[sy * kW + sx], picture.At(160 + sx - 16, sy - 40)) << sx << "," << sy;
}

struct FixedCase {
  std::string name;
  u16 paragraphs;
  u16 load_flags;
  u16 start;  // where the load leaves the display, and where it stays
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class NoPlaneCopyTest : public testing::TestWithParam<FixedCase> {};

TEST_P(NoPlaneCopyTest, TheViewDoesNotMoveSideways) {
  const FixedCase& c = GetParam();
  ViewRun run({kRight, kLeft, kLeft}, c.paragraphs);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  run.program.settings.LoadFlags = c.load_flags;
  const tools::PiPicture picture = test::PatternPicture(1000, 600);
  run.Write("wide.pi", picture);
  std::vector<u8> before(run.pc.vga.Plane(0), run.pc.vga.Plane(0) + platform::kPlaneBytes);

  EXPECT_EQ(run.View("wide.pi"), 0);
  EXPECT_EQ(run.host.starts, (std::vector<u16>{c.start, c.start, c.start, c.start}));
  // The screen shows each line's leftmost 640 pixels, as the load put them.
  ExpectImageShown(run.host.colours.back(), picture, 0, 0, c.start / 80, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, NoPlaneCopyTest,
    testing::Values(FixedCase{"DirectToVideo", platform::kDefaultWorkParagraphs, 0x8F, 0},
                    FixedCase{"NoRoomForACopy", 0x1000, 0x0F, 120 * 80}),
    [](const testing::TestParamInfo<FixedCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::front
