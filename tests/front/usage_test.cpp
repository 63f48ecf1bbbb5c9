/*
 * Runs the program entry with command lines that must yield only the usage text, and compares the
 * captured console bytes with a text rebuilt from the shared usage lines.
 */
#include <gtest/gtest.h>

#include "front/settings.h"
#include "front/version.h"
#include "platform/sjis.h"
#include "support/scripted_host.h"
#include "support/usage_text.h"

namespace orv::front {
namespace {

std::string ExpectedUsage() {
  std::string text = "Orvale version " + std::string(kVersion) + "  16-colour Pi viewer for DOS/V and Linux\r\n";
  for (const std::string& line : test::kUsageLines) {
    // The console gets Shift-JIS, so the UTF-8 lines are converted first; one that cannot be is
    // reported and counts as empty, and the loop goes on.
    const std::optional<std::string> sjis = platform::sjis::FromUtf8(line);
    EXPECT_TRUE(sjis.has_value()) << line;
    text += sjis.value_or("") + "\r\n";
  }
  return text;
}

class UsageTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageTest, WritesTheTenLinesAndEndsWithExitCodeZero) {
  platform::Machine pc;
  test::ScriptedHost host;
  pc.SetHost(&host);
  std::string console;
  test::CaptureConsole(pc, console);
  pc.SetParameters(GetParam());
  const u8 mode = pc.GetVideoMode();

  // RunToEnd gives -1 if the entry merely returns, so 0 means the program really exited.
  EXPECT_EQ(test::RunToEnd([&] { ProgramEntry(pc); }), 0);
  EXPECT_EQ(console, ExpectedUsage());
  EXPECT_EQ(pc.GetVideoMode(), mode);  // nothing was shown
  EXPECT_EQ(host.mode_sets, 0);
}

// A file name does not prevent the usage text when /? follows it or /x precedes it.
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/c"},
                                         std::vector<std::string>{"a", "/?"},
                                         std::vector<std::string>{"/x", "a"}));

}  // namespace
}  // namespace orv::front
