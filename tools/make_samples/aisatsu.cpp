// The welcome poster: big letters drawn from the console font, and the keys of the viewer.
#include <cmath>

#include "make_samples/art.h"
#include "make_samples/sample.h"
#include "platform/sjis.h"

namespace orv::tools {
namespace {

using namespace art;

constexpr int kWidth = 640, kHeight = 480;

// The values are indices into the palette set in Draw(), so both lists must keep one order: kWhite
// is 11, and the twelfth colour there is 0xFFFFFF.
enum Colour : u8 {
  kInk, kDusk, kTwilight, kPanel, kPanelEdge, kGoldLight, kGold, kOrange, kEmber,
  kOutline, kShadow, kWhite, kPale, kMint, kPink, kDim
};

// A line of text in the console font, enlarged and placed on the poster.
struct Text {
  Bitmap bitmap;
  double scale;
  int left, top;

  enum class Align { kCentre, kLeft };
  // `x` is the middle of the line for kCentre and its left edge for kLeft. Four full-width letters
  // at scale 5 are 4 * 16 * 5 = 320 pixels wide, so centred on 320 they start at 160. Text for
  // which FromUtf8 gives no value is drawn as "?".
  Text(std::string_view utf8, double s, int x, int t, Align align = Align::kCentre, bool bold = false)
      : bitmap(TextBitmap(platform::sjis::FromUtf8(utf8).value_or("?"))), scale(s), left(x), top(t) {
    if (bold) bitmap = Bold(bitmap);
    if (align == Align::kCentre) left = x - static_cast<int>(bitmap.width * scale / 2);
  }
  int Bottom() const { return top + static_cast<int>(bitmap.height * scale); }
  // Pixels hold palette indices and cannot be blended, so the smooth coverage is cut at one half.
  bool Covers(int x, int y) const { return ScaledCoverage(bitmap, scale, x - left, y - top) > 0.5; }
  // Whether the letters, grown by `r` pixels, cover the point.
  bool Near(int x, int y, int r) const {
    // Nine points are tested, at offsets -r, 0 and r each way. `r` must be at least 1, since it is
    // also the loop step.
    for (int dy = -r; dy <= r; dy += r)
      for (int dx = -r; dx <= r; dx += r)
        if (Covers(x + dx, y + dy)) return true;
    return false;
  }
};

// One key and what it does, in two columns of the panel.
struct KeyLine {
  Text key;
  Text meaning;
};

constexpr int kPanelLeft = 40, kPanelRight = 600, kPanelTop = 236, kPanelBottom = 452;
// The widest key, five full-width letters at scale 2, spans 80 to 240, left of the divider. The
// widest meaning, nine letters, ends at 290 + 288 = 578, inside the panel.
constexpr int kKeyColumn = 160, kDivider = 268, kMeaningColumn = 290, kLineStep = 40;

std::vector<KeyLine> Keys() {
  const std::pair<const char*, const char*> keys[] = {
      {"↑↓←→", "大きな絵を動かす"}, {"Ｂ", "一つ前の絵"}, {"Ｄ", "説明文を読む"},
      {"Ｃ", "絵と説明文をコピー"}, {"ほかのキー", "次の絵へ"}};
  std::vector<KeyLine> lines;
  // The five lines start at 252, 292, 332, 372 and 412, and the last ends at 444. A sixth would
  // start at 452, already past the panel.
  int top = kPanelTop + 16;
  for (const auto& [key, meaning] : keys) {
    lines.push_back({Text(key, 2, kKeyColumn, top), Text(meaning, 2, kMeaningColumn, top, Text::Align::kLeft)});
    top += kLineStep;
  }
  return lines;
}

u8 Background(int x, int y) {
  // A night sky gradient with a scattering of faint dots, like stars seen through washi paper.
  const double v = y / double(kHeight) + 0.15 * std::sin(x / 160.0);
  if (Hash(x, y, 41) < 0.002) return kDim;
  return Ramp({kInk, kDusk, kTwilight}, v, x, y);
}

bool InPanel(int x, int y, int inset) {
  constexpr double kCorner = 18;
  // The nearest point of a rectangle 18 pixels further in; the distance to it rounds the corners.
  // At x = 300, row 237 is 17 away: inside for inset 0 (17 < 18) but not for inset 2 (17 < 16
  // fails), so it belongs to the edge.
  const double cx = std::clamp<double>(x, kPanelLeft + kCorner, kPanelRight - kCorner);
  const double cy = std::clamp<double>(y, kPanelTop + kCorner, kPanelBottom - kCorner);
  return std::hypot(x - cx, y - cy) < kCorner - inset;
}

class Poster {
 public:
  Poster()
      : title_("ようこそ", 5, kWidth / 2, 34, Text::Align::kCentre, true),
        subtitle_("Pi 画像ビューア Orvale", 2.5, kWidth / 2, title_.Bottom() + 18),
        keys_(Keys()) {}

  // The first match wins, so the tests run from front to back. Near() is also true on the letters
  // themselves, so Covers() has to be asked first or the outline would hide them.
  u8 At(int x, int y) const {
    // 80 is the title's height, 16 rows at scale 5: the top row gets kGoldLight and the colours
    // sink to kEmber at the bottom.
    if (title_.Covers(x, y)) return Ramp({kEmber, kOrange, kGold, kGoldLight}, 1 - (y - title_.top) / 80.0, x, y);
    if (title_.Near(x, y, 3)) return kOutline;
    if (title_.Near(x - 6, y - 6, 3)) return kShadow;
    if (subtitle_.Covers(x, y)) return kWhite;
    if (subtitle_.Near(x - 3, y - 3, 1)) return kShadow;
    if (InPanel(x, y, 0)) return Panel(x, y);
    return Background(x, y);
  }

 private:
  u8 Panel(int x, int y) const {
    if (!InPanel(x, y, 2)) return kPanelEdge;
    for (const KeyLine& line : keys_) {
      if (line.key.Covers(x, y)) return kMint;
      if (line.meaning.Covers(x, y)) return kPale;
    }
    // Two rows drawn, two left out, which makes a dashed line.
    if (x == kDivider && (y / 2) % 2 == 0) return kPanelEdge;
    return kPanel;
  }

  // Must stay declared before subtitle_, whose initialiser reads title_.Bottom(): 34 + 80 = 114,
  // so the subtitle starts at 132.
  Text title_;
  Text subtitle_;
  std::vector<KeyLine> keys_;
};

PiPicture Draw() {
  PiPicture p = FlatPicture(kWidth, kHeight);
  const Poster poster;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = poster.At(x, y);
  p.palette = MakePalette({0x0A0E2C, 0x141A44, 0x20265A, 0x262E66, 0x4A56A0, 0xFFF0B0, 0xFFC44C, 0xF08232,
                           0xB8442C, 0x06040C, 0x04061A, 0xFFFFFF, 0xC4CCF4, 0x80E6C4, 0xFF90B4, 0x6A74AC});
  return p;
}

}  // namespace

Sample Aisatsu() {
  Sample s{"aisatsu", Draw(), {}};
  s.picture.comment = "ようこそ / Welcome to Orvale";
  // The key list here repeats the one in Keys(), so a change to either belongs in both.
  s.document = {
      "ようこそ Orvale へ (aisatsu.pi)",
      "",
      "Orvale は 16 色の Pi 形式の絵を見るための全画面ビューアです。",
      "コマンド行にファイル名かワイルドカードを書くと、合うファイルを",
      "一枚ずつ 640×480、16 色の画面に表示します。拡張子はいつも .pi です。",
      "",
      "■ 絵を見ているときのキー",
      "  ↑↓←→    画面より大きな絵を動かす",
      "  B           一つ前の絵をもう一度表示する",
      "  D           絵と同じ名前の説明文 (.doc) を読む",
      "  C           絵と説明文を別のディレクトリへコピーする",
      "  ほかのキー  次の絵へ進む",
      "",
      "■ おもなオプション",
      "  /k[n]     一枚ごとにキーを待つ (終わったあと明るさを n% に)",
      "  /v[n]     明るさを n% にする (0 から 200、省略すると 50)",
      "  /l[x,y]   絵を座標 (x, y) から表示する",
      "  /c        表示の前に画面を消す",
      "  /d        表示のあとで説明文を読む",
      "",
      "■ いっしょに入っている絵",
      "  aisatsu.pi   この案内。640×480",
      "  aurora.pi    極光の湖。640×400",
      "  deepsea.pi   深海へ。640×1000、縦に長い絵",
      "  sakura.pi    桜の紋。192×144、画面のまん中に出る小さな絵",
      "  seigaiha.pi  青海波。640×480 の模様",
      "  valley.pi    夕暮れの谷。1000×600、横にも縦にも大きい絵",
      "",
      "どの絵も、わたしたちの小さなプログラム (tools/make_samples) が",
      "一点ずつ計算して描いたものです。写真や他の絵は使っていません。",
      "この絵の大きな文字は、画面の文字と同じフォントを拡大したものです。",
      "",
      "■ 説明文のページ",
      "説明文は 23 行ずつ表示され、キーを押すと続きが出ます。",
      "この説明文は一ページより長いので、途中で一度キーを待ちました。",
      "最後まで読むと、キーでまた絵の画面に戻ります。",
      "",
      "Welcome! Orvale shows 16-colour Pi pictures full screen, one after",
      "another. Keys: arrows pan a big picture, B shows the previous one,",
      "D reads its document, C copies it, any other key goes on.",
  };
  return s;
}

}  // namespace orv::tools
