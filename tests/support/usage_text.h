#pragma once
// Lines 2 to 10 of the usage text as a user reads them; line 1 names the program and its version.
#include <string>
#include <vector>

namespace orv::test {

inline const std::vector<std::string> kUsageLines = {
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

}  // namespace orv::test
