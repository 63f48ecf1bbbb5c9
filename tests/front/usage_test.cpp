#include <gtest/gtest.h>

#include "front/settings.h"
#include "front/version.h"
#include "platform/sjis.h"
#include "support/scripted_host.h"

namespace orv::front {
namespace {

// The lines after the title, as a user reads them.
const char* const kUsageUtf8[] = {
    "使用法 : ORV [{-|/}オプション] ファイル名[.pi] [{-|/}オプション] \"コメント\"",
    "【オプション】",
    " /l[x,y] : 指定座標から表示",
    " /k[n]   : 表示ごとにキー待ち（終了後明るさをn%にする 省略時50）",
    "           指定しない時にキーを押すと一時的に指定した状態になります",
    "           ↑↓←→:スクロール  D:同名のDOCを表示  B:一つ前の画像を表示",
    "           C:表示中の画像と同名のDOCをコピー",
    " /v[n]   : 明るさをn%にする（0～200 省略時50）",
    " /c      : 表示前に画面を消去            /d      : 同名のDOCを表示",
};

std::string ExpectedUsage() {
  std::string text = "Orvale version " + std::string(kVersion) + "  16-colour Pi viewer for DOS/V and Linux\r\n";
  for (const char* line : kUsageUtf8) {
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

  EXPECT_EQ(test::RunToEnd([&] { ProgramEntry(pc); }), 0);
  EXPECT_EQ(console, ExpectedUsage());
  EXPECT_EQ(pc.GetVideoMode(), mode);  // nothing was shown
  EXPECT_EQ(host.mode_sets, 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/c"},
                                         std::vector<std::string>{"a", "/?"},
                                         std::vector<std::string>{"/x", "a"}));

}  // namespace
}  // namespace orv::front
