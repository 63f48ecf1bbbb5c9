// The file loop's frame: graphics mode while it runs, the end brightness with /k, and the video
// mode of the start set again at the end.
#include <gtest/gtest.h>

#include "support/view_fixture.h"

namespace orv::front {
namespace {

using test::ViewRun;

struct EndCase {
  std::string name;
  u16 view_flags;
  i16 end_brightness;
  std::string pattern;
  bool black_before_the_last_mode_set;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class FileLoopEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(FileLoopEndTest, SetsTheEndBrightnessThenTheSavedMode) {
  const EndCase& c = GetParam();
  ViewRun run(test::Typed("x"));  // the key that ends the wait of /k
  run.Write("a.pi", test::CommentedPicture(64, 64, 15, ""));
  run.program.settings.ViewFlags = c.view_flags;
  run.program.settings.EndBrightness = c.end_brightness;
  run.pc.SetVideoMode(platform::mode::kText80x25);
  const int mode_sets = run.host.mode_sets;

  EXPECT_EQ(run.ViewAll(c.pattern), -1);
  EXPECT_EQ(run.pc.GetVideoMode(), platform::mode::kText80x25);
  EXPECT_EQ(run.host.mode_sets - mode_sets, 2);  // to 12h, and back
  const std::vector<u8>& last = run.host.last_before_mode_set;
  const std::size_t centre = (32 * platform::kScreenWidth + 32) * 3;
  ASSERT_GT(last.size(), centre);
  EXPECT_EQ(last[centre] == 0, c.black_before_the_last_mode_set);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FileLoopEndTest,
    testing::Values(EndCase{"WithoutK", 0, 0, "a.pi", false},
                    // The end brightness is the low byte: 256 is 0.
                    EndCase{"KZero", view_flag::kWaitForKey, 256, "a.pi", true},
                    EndCase{"KFifty", view_flag::kWaitForKey, 50, "a.pi", false},
                    // No image has been loaded: there is no palette to dim and nothing happens.
                    EndCase{"KWithNothingMatched", view_flag::kWaitForKey, 0, "none.pi", true}),
    [](const testing::TestParamInfo<EndCase>& i) { return i.param.name; });

TEST(FileLoopTest, ShowsEveryMatchInGraphicsModeUnderItsTitle) {
  ViewRun run(test::Typed("xx"));
  run.Write("b.pi", test::CommentedPicture(64, 64, 2, "two"));
  run.Write("a.pi", test::CommentedPicture(64, 64, 1, "one"));
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  run.pc.SetVideoMode(platform::mode::kText80x25);

  EXPECT_EQ(run.ViewAll("*.pi"), -1);
  EXPECT_EQ(run.console, "\x1B[2Ja.pi\tone\x1B[2Jb.pi\ttwo");
  EXPECT_EQ(run.host.modes_at_waits, (std::vector<u8>{platform::mode::kGraphics640x480, platform::mode::kGraphics640x480}));
  EXPECT_EQ(run.program.PreviousImage.View(), "b.pi");
}

}  // namespace
}  // namespace orv::front
