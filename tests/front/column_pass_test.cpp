// The view's first pass over a wide image, drawn as one span, against the steps one column at a
// time that it stands for: video memory, the display start, the map mask and the PlaneCopy
// after it are the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/line_output.h"
#include "display/scrolling.h"
#include "front/column_refresh.h"
#include "support/view_fixture.h"
#include "pi/work_area.h"

namespace orv::front {
namespace {

struct PassCase {
  std::string name;
  int x, y, width, height;
  int columns;  // ScrollLimitX, the number of steps
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class ColumnPassTest : public testing::TestWithParam<PassCase> {};

// A machine with the picture loaded at (x, y), as the view finds it before its first pass.
struct Loaded {
  explicit Loaded(const PassCase& c) {
    run.Write("wide.pi", test::PatternPicture(c.width, c.height));
    const auto& s = run.program.settings;
    EXPECT_EQ(pi::LoadImage(run.pc, display::kScreenOutput, "wide.pi", s.WorkArea, s.WorkParagraphs, static_cast<i16>(c.x),
                            static_cast<i16>(c.y), 100, pi::load_flag::kDefault),
              0);
    window = ReadScrollWindow(pi::WorkArea(run.pc, s.WorkArea, s.WorkParagraphs));
  }
  test::ViewRun run;
  ScrollWindow window;
};

TEST_P(ColumnPassTest, LeavesWhatTheStepsOneAtATimeLeave) {
  const PassCase& c = GetParam();
  Loaded steps(c), pass(c);
  ASSERT_TRUE(steps.window.sideways);
  ASSERT_EQ(steps.window.ScrollLimitX, c.columns);
  const i16 row = steps.window.ScrollLimitY;

  for (i16 column = 1; column <= c.columns; ++column) {
    display::SetDisplayStart(steps.run.pc, column, row);
    RefreshColumn(steps.run.pc, steps.window, static_cast<i16>(column + 39), row);
  }
  PassToRightEdge(pass.run.pc, pass.window, row);

  for (int p = 0; p < 4; ++p) {
    const u8* want = steps.run.pc.vga.Plane(p);
    const u8* got = pass.run.pc.vga.Plane(p);
    const auto differ = std::mismatch(want, want + platform::kPlaneBytes, got);
    EXPECT_EQ(differ.first, want + platform::kPlaneBytes)
        << "plane " << p << " differs first at offset " << (differ.first - want);
  }
  EXPECT_EQ(pass.run.pc.vga.StartAddress(), steps.run.pc.vga.StartAddress());
  EXPECT_EQ(pass.run.pc.vga.Crtc(0), steps.run.pc.vga.Crtc(0));
  EXPECT_EQ(pass.run.pc.vga.MapMask(), steps.run.pc.vga.MapMask());
  const u8* memory_steps = steps.run.pc.memory.At(0, 0);
  const u8* memory_pass = pass.run.pc.memory.At(0, 0);
  const std::size_t bytes = std::size_t{steps.run.pc.memory.Paragraphs()} * 16;
  EXPECT_TRUE(std::equal(memory_steps, memory_steps + bytes, memory_pass)) << "the WorkArea or its PlaneCopy";
}

INSTANTIATE_TEST_SUITE_P(
    Places, ColumnPassTest,
    testing::Values(PassCase{"AtOrigin", 0, 0, 1000, 600, 22},
                    PassCase{"OneStep", 0, 0, 656, 300, 1},
                    PassCase{"Widest", 0, 0, 1280, 960, 40},
                    PassCase{"OddGridByte", 8, 0, 900, 500, 16},
                    PassCase{"InsideAByte", 4, 30, 1001, 520, 22},
                    PassCase{"LowerThanTheView", 100, 20, 1000, 400, 28},
                    // More than 40 steps: later columns draw over the lines of earlier ones.
                    PassCase{"StepsDrawOverEachOther", 200, 50, 1280, 500, 52},
                    PassCase{"FarRight", 640, 0, 1280, 700, 80},
                    PassCase{"FarRightOddByte", 1352, 8, 1279, 300, 124}),
    [](const testing::TestParamInfo<PassCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::front
