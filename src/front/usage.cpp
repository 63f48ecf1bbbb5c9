#include "front/usage.h"

#include <algorithm>

#include "front/version.h"
#include "platform/file_layer.h"

namespace orv::front {
namespace {

// Line 1 is plain ASCII, so that it reads the same on any console: the title with our credit.
constexpr std::string_view kTitle = "Orvale version ";
constexpr std::string_view kCredit = "  16-colour Pi viewer for DOS/V and Linux";
constexpr auto kTitleLine = [] {
  std::array<char, kTitle.size() + kVersion.size() + kCredit.size()> line{};
  char* at = std::copy(kTitle.begin(), kTitle.end(), line.begin());
  at = std::copy(kVersion.begin(), kVersion.end(), at);
  std::copy(kCredit.begin(), kCredit.end(), at);
  return line;
}();

// The rest is Shift-JIS, written as its bytes; each line's text is in the comment above it.
// A literal is split where a byte escape would run on into a hex digit.
constexpr std::array<std::string_view, kUsageLines> kUsage = {
    std::string_view(kTitleLine.data(), kTitleLine.size()),
    // 使用法 : ORV [{-|/}オプション] ファイル名[.pi] [{-|/}オプション] "コメント"
    "\x8Eg\x97p\x96@ : ORV [{-|/}\x83I\x83v\x83V\x83\x87\x83\x93] \x83t\x83@\x83" "C\x83\x8B\x96\xBC[.pi] [{-|/}\x83I\x83v\x83V\x83\x87\x83\x93] \x22\x83R\x83\x81\x83\x93\x83g\x22",
    // 【オプション】
    "\x81y\x83I\x83v\x83V\x83\x87\x83\x93\x81z",
    //  /l[x,y] : 指定座標から表示
    " /l[x,y] : \x8Ew\x92\xE8\x8D\xC0\x95W\x82\xA9\x82\xE7\x95\x5C\x8E\xA6",
    //  /k[n]   : 表示ごとにキー待ち（終了後明るさをn%にする 省略時50）
    " /k[n]   : \x95\x5C\x8E\xA6\x82\xB2\x82\xC6\x82\xC9\x83L\x81[\x91\xD2\x82\xBF\x81i\x8FI\x97\xB9\x8C\xE3\x96\xBE\x82\xE9\x82\xB3\x82\xF0n%\x82\xC9\x82\xB7\x82\xE9 \x8F\xC8\x97\xAA\x8E\x9E" "50\x81j",
    //            指定しない時にキーを押すと一時的に指定した状態になります
    "           \x8Ew\x92\xE8\x82\xB5\x82\xC8\x82\xA2\x8E\x9E\x82\xC9\x83L\x81[\x82\xF0\x89\x9F\x82\xB7\x82\xC6\x88\xEA\x8E\x9E\x93I\x82\xC9\x8Ew\x92\xE8\x82\xB5\x82\xBD\x8F\xF3\x91\xD4\x82\xC9\x82\xC8\x82\xE8\x82\xDC\x82\xB7",
    //            ↑↓←→:スクロール  D:同名のDOCを表示  B:一つ前の画像を表示
    "           \x81\xAA\x81\xAB\x81\xA9\x81\xA8:\x83X\x83N\x83\x8D\x81[\x83\x8B  D:\x93\xAF\x96\xBC\x82\xCC" "DOC\x82\xF0\x95\x5C\x8E\xA6  B:\x88\xEA\x82\xC2\x91O\x82\xCC\x89\xE6\x91\x9C\x82\xF0\x95\x5C\x8E\xA6",
    //            C:表示中の画像と同名のDOCをコピー
    "           C:\x95\x5C\x8E\xA6\x92\x86\x82\xCC\x89\xE6\x91\x9C\x82\xC6\x93\xAF\x96\xBC\x82\xCC" "DOC\x82\xF0\x83R\x83s\x81[",
    //  /v[n]   : 明るさをn%にする（0～200 省略時50）
    " /v[n]   : \x96\xBE\x82\xE9\x82\xB3\x82\xF0n%\x82\xC9\x82\xB7\x82\xE9\x81i0\x81`200 \x8F\xC8\x97\xAA\x8E\x9E" "50\x81j",
    //  /c      : 表示前に画面を消去            /d      : 同名のDOCを表示
    " /c      : \x95\x5C\x8E\xA6\x91O\x82\xC9\x89\xE6\x96\xCA\x82\xF0\x8F\xC1\x8B\x8E            /d      : \x93\xAF\x96\xBC\x82\xCC" "DOC\x82\xF0\x95\x5C\x8E\xA6",
};

}  // namespace

const std::array<std::string_view, kUsageLines>& UsageText() { return kUsage; }

void ShowUsage(platform::Machine& pc) {
  for (std::string_view line : kUsage) {
    platform::WriteString(pc, line);
    platform::WriteLineEnd(pc);
  }
  pc.EndProgram(0);
}

}  // namespace orv::front
