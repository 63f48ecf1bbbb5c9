#include "host/terminal/terminal_blocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orv::host {
namespace {

constexpr int kWidth = ORV_SCREEN_WIDTH;
constexpr int kHeight = ORV_SCREEN_HEIGHT;
constexpr int kColours = 16;

// A cell's areas: 2 across, 4 down; area bit = row * 2 + column.
constexpr int kAcross = 2, kDown = 4, kAreas = kAcross * kDown;

// What part of each area a glyph covers in its colour (the rest shows the cell's background),
// as the block elements are drawn: halves, quarters and eighths of the cell. A glyph and its
// complement are the same glyph with the colours swapped, so each is listed once.
struct Glyph {
  char32_t symbol;
  std::array<float, kAreas> covered;  // area row by row
};
constexpr std::array<Glyph, 22> kGlyphs = {{
    {U'\u2580', {1, 1, 1, 1, 0, 0, 0, 0}},                    // ▀ upper half
    {U'\u258C', {1, 0, 1, 0, 1, 0, 1, 0}},                    // ▌ left half
    {U'\u259A', {1, 0, 1, 0, 0, 1, 0, 1}},                    // ▚
    {U'\u2598', {1, 0, 1, 0, 0, 0, 0, 0}},                    // ▘
    {U'\u259D', {0, 1, 0, 1, 0, 0, 0, 0}},                    // ▝
    {U'\u2596', {0, 0, 0, 0, 1, 0, 1, 0}},                    // ▖
    {U'\u2597', {0, 0, 0, 0, 0, 1, 0, 1}},                    // ▗
    {U'\u2582', {0, 0, 0, 0, 0, 0, 1, 1}},                    // ▂ lower quarter
    {U'\u2586', {0, 0, 1, 1, 1, 1, 1, 1}},                    // ▆ lower three quarters
    {U'\u2581', {0, 0, 0, 0, 0, 0, .5f, .5f}},                // ▁ lower eighth
    {U'\u2583', {0, 0, 0, 0, .5f, .5f, 1, 1}},                // ▃ lower three eighths
    {U'\u2585', {0, 0, .5f, .5f, 1, 1, 1, 1}},                // ▅ lower five eighths
    {U'\u2587', {.5f, .5f, 1, 1, 1, 1, 1, 1}},                // ▇ lower seven eighths
    {U'\u2594', {.5f, .5f, 0, 0, 0, 0, 0, 0}},                // ▔ upper eighth
    {U'\u258F', {.25f, 0, .25f, 0, .25f, 0, .25f, 0}},        // ▏ left eighth
    {U'\u258E', {.5f, 0, .5f, 0, .5f, 0, .5f, 0}},            // ▎ left quarter
    {U'\u258D', {.75f, 0, .75f, 0, .75f, 0, .75f, 0}},        // ▍ left three eighths
    {U'\u258B', {1, .25f, 1, .25f, 1, .25f, 1, .25f}},        // ▋ left five eighths
    {U'\u258A', {1, .5f, 1, .5f, 1, .5f, 1, .5f}},            // ▊ left three quarters
    {U'\u2589', {1, .75f, 1, .75f, 1, .75f, 1, .75f}},        // ▉ left seven eighths
    {U'\u2595', {0, .25f, 0, .25f, 0, .25f, 0, .25f}},        // ▕ right eighth
    {U'\u259E', {0, 1, 0, 1, 1, 0, 1, 0}},                    // ▞
}};

struct Lab {
  float l = 0, a = 0, b = 0;
  Lab& operator+=(const Lab& o) {
    l += o.l, a += o.a, b += o.b;
    return *this;
  }
  float Squared() const { return l * l + a * a + b * b; }
};
Lab operator-(const Lab& x, const Lab& y) { return {x.l - y.l, x.a - y.a, x.b - y.b}; }
Lab operator*(const Lab& x, float k) { return {x.l * k, x.a * k, x.b * k}; }

using Linear = std::array<float, 3>;

// sRGB's transfer curve and CIELAB's (D65 white), the two directions each.
float ToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
constexpr float kLabEpsilon = 216.0f / 24389.0f, kLabKappa = 24389.0f / 27.0f;
float LabCurve(float t) { return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16.0f) / 116.0f; }
float LabCurveInverse(float f) { return f * f * f > kLabEpsilon ? f * f * f : (116.0f * f - 16.0f) / kLabKappa; }
constexpr float kWhiteX = 0.95047f, kWhiteZ = 1.08883f;

// The cube root of CIELAB, in a table: a frame takes it some 80,000 times. Linear between steps,
// it is within 1e-4 of the root, far below what an eye or an 8-bit colour tells apart.
class LabCurveTable {
 public:
  static constexpr float kLargest = 1.1f;  // X / Xn and Z / Zn of any sRGB colour stay below
  static constexpr int kSteps = 4096;
  LabCurveTable() {
    for (int i = 0; i <= kSteps + 1; ++i) values_[i] = LabCurve(kLargest * static_cast<float>(i) / kSteps);
  }
  float operator()(float t) const {
    const float at = std::clamp(t, 0.0f, kLargest) * (kSteps / kLargest);
    const int i = static_cast<int>(at);
    return values_[i] + (values_[i + 1] - values_[i]) * (at - static_cast<float>(i));
  }

 private:
  std::array<float, kSteps + 2> values_{};
};

// Linear light to 8-bit sRGB, in a table fine enough to be exact to the rounding near black.
class EncodeTable {
 public:
  static constexpr int kSteps = 16384;
  EncodeTable() {
    for (int i = 0; i <= kSteps; ++i) {
      const double v = static_cast<double>(i) / kSteps;
      const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      values_[i] = static_cast<u8>(std::clamp(std::lround(255.0 * e), 0L, 255L));
    }
  }
  u8 operator()(float v) const { return values_[static_cast<int>(std::clamp(v, 0.0f, 1.0f) * kSteps + 0.5f)]; }

 private:
  std::array<u8, kSteps + 1> values_{};
};

Lab LabOf(const Linear& c, const LabCurveTable& curve) {
  const float x = curve((0.4124f * c[0] + 0.3576f * c[1] + 0.1805f * c[2]) / kWhiteX);
  const float y = curve(0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]);
  const float z = curve((0.0193f * c[0] + 0.1192f * c[1] + 0.9505f * c[2]) / kWhiteZ);
  return {116.0f * y - 16.0f, 500.0f * (x - y), 200.0f * (y - z)};
}

// The light of a CIELAB colour, brought into sRGB's range.
Linear LinearOf(const Lab& c) {
  const float fy = (c.l + 16.0f) / 116.0f;
  const float x = kWhiteX * LabCurveInverse(fy + c.a / 500.0f), y = LabCurveInverse(fy), z = kWhiteZ * LabCurveInverse(fy - c.b / 200.0f);
  const auto within = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {within(3.2406f * x - 1.5372f * y - 0.4986f * z), within(-0.9689f * x + 1.8758f * y + 0.0415f * z),
          within(0.0557f * x - 0.2040f * y + 1.0570f * z)};
}

Rgb RgbOf(const Linear& l, const EncodeTable& encode) { return {encode(l[0]), encode(l[1]), encode(l[2])}; }
Rgb RgbOf(const Lab& c, const EncodeTable& encode) { return RgbOf(LinearOf(c), encode); }

const LabCurveTable& Curve() {
  static const LabCurveTable table;
  return table;
}
const EncodeTable& Encode() {
  static const EncodeTable table;
  return table;
}

// The screen's colours as light and in CIELAB, once a frame.
struct Colours {
  std::array<Linear, kColours> light{};
  std::array<Lab, kColours> lab{};

  explicit Colours(const std::vector<Rgb>& palette) {
    for (std::size_t i = 0; i < palette.size() && i < kColours; ++i) {
      for (int k = 0; k < 3; ++k) light[i][k] = ToLinear(static_cast<float>(palette[i][k]) / 255.0f);
      lab[i] = LabOf(light[i], Curve());
    }
  }
};

// One area's colour: its pixels' light averaged, and that in CIELAB. One colour alone (flat art,
// most areas) needs no mixing.
struct Area {
  Lab lab;
  Linear light;
};

Area AreaColour(const ScreenPicture& picture, const Colours& colours, int x0, int x1, int y0, int y1) {
  const u8 first = picture.indices[static_cast<std::size_t>(y0) * kWidth + x0] & (kColours - 1);
  Linear sum{};
  bool one_colour = true;
  for (int y = y0; y < y1; ++y) {
    const u8* row = picture.indices.data() + static_cast<std::size_t>(y) * kWidth;
    for (int x = x0; x < x1; ++x) {
      const u8 c = row[x] & (kColours - 1);
      one_colour = one_colour && c == first;
      for (int k = 0; k < 3; ++k) sum[k] += colours.light[c][k];
    }
  }
  if (one_colour) return {colours.lab[first], colours.light[first]};
  const float n = static_cast<float>((x1 - x0) * (y1 - y0));
  for (float& v : sum) v /= n;
  return {LabOf(sum, Curve()), sum};
}

// For a glyph, the two colours whose mix (as it covers each area) comes nearest the areas, in
// the least-squares sense: two unknowns, whose normal equations depend on the glyph alone.
struct Fit {
  float saa, sab, sbb, det;  // sums of covered^2, covered x uncovered, uncovered^2
};
constexpr std::array<Fit, kGlyphs.size()> kFits = [] {
  std::array<Fit, kGlyphs.size()> fits{};
  for (std::size_t g = 0; g < kGlyphs.size(); ++g) {
    Fit f{};
    for (float a : kGlyphs[g].covered) {
      f.saa += a * a;
      f.sab += a * (1 - a);
      f.sbb += (1 - a) * (1 - a);
    }
    f.det = f.saa * f.sbb - f.sab * f.sab;
    fits[g] = f;
  }
  return fits;
}();

constexpr std::array<bool, kGlyphs.size()> kExact = [] {
  std::array<bool, kGlyphs.size()> exact{};
  for (std::size_t g = 0; g < kGlyphs.size(); ++g)
    exact[g] = std::all_of(kGlyphs[g].covered.begin(), kGlyphs[g].covered.end(), [](float a) { return a == 0 || a == 1; });
  return exact;
}();

float Dot(const Lab& x, const Lab& y) { return x.l * y.l + x.a * y.a + x.b * y.b; }

// A glyph's two colours as light: the least-squares mix of the areas' light, in sRGB's range.
std::pair<Linear, Linear> LightFit(std::size_t g, const std::array<Area, kAreas>& area) {
  Linear p{}, q{};
  for (int i = 0; i < kAreas; ++i)
    for (int k = 0; k < 3; ++k) {
      p[k] += kGlyphs[g].covered[i] * area[i].light[k];
      q[k] += (1 - kGlyphs[g].covered[i]) * area[i].light[k];
    }
  const Fit& f = kFits[g];
  Linear front{}, back{};
  for (int k = 0; k < 3; ++k) {
    front[k] = std::clamp((p[k] * f.sbb - q[k] * f.sab) / f.det, 0.0f, 1.0f);
    back[k] = std::clamp((q[k] * f.saa - p[k] * f.sab) / f.det, 0.0f, 1.0f);
  }
  return {front, back};
}

// What a glyph with these colours shows, area by area, as light mixes, against the areas.
float ShownDifference(const Glyph& glyph, const Linear& f, const Linear& b, const std::array<Area, kAreas>& area) {
  const Lab shown_front = LabOf(f, Curve()), shown_back = LabOf(b, Curve());
  float difference = 0;
  for (int i = 0; i < kAreas; ++i) {
    const float c = glyph.covered[i];
    Lab shown = c == 1 ? shown_front : shown_back;
    if (c != 0 && c != 1) shown = LabOf({c * f[0] + (1 - c) * b[0], c * f[1] + (1 - c) * b[1], c * f[2] + (1 - c) * b[2]}, Curve());
    difference += (shown - area[i].lab).Squared();
  }
  return difference;
}

// Squared differences (in CIELAB, summed over a cell's areas) that tell nothing apart.
constexpr float kTie = 0.5f;

// The glyph and colours that leave the least squared difference. For each glyph, its two best
// colours in CIELAB's least squares (what they take away from the areas' spread, which is the
// same for every glyph), against one colour for the whole cell. That is exact for the glyphs
// that cover whole areas; one that covers parts of areas mixes its colours there as light does,
// not as CIELAB adds, so the best of those is looked at as it truly shows, and taken when it is
// nearer by more than a tie: a terminal draws the parts of cells only roughly (an eighth of a
// cell five pixels wide is one pixel), so on a dither, where every glyph is nearly as good, the
// plainer split is kept. One that shows the areas exactly is taken over a plainer one as near:
// its edge is where the screen's is (a line one pixel high is that line, not a band of its mix).
BlockCell FitCell(const std::array<Area, kAreas>& area) {
  Lab total;
  float spread = 0;
  for (const Area& a : area) {
    total += a.lab;
    spread += a.lab.Squared();
  }
  struct Best {
    float difference;
    int glyph = -1;
    Lab front, back;
  };
  const float one_colour = spread - total.Squared() / kAreas;
  // No glyph can be nearer than a tie to a cell of one colour (flat art, a border): most cells.
  if (one_colour < kTie) {
    const Rgb mean = RgbOf(total * (1.0f / kAreas), Encode());
    return {U' ', mean, mean};
  }
  Best exact{one_colour}, partial{one_colour};
  for (std::size_t g = 0; g < kGlyphs.size(); ++g) {
    Lab p;  // the areas weighed by what the glyph covers of them; total - p by what it leaves
    for (int i = 0; i < kAreas; ++i) p += area[i].lab * kGlyphs[g].covered[i];
    const Lab q = total - p;
    const Fit& f = kFits[g];
    const Lab a = (p * f.sbb - q * f.sab) * (1 / f.det), b = (q * f.saa - p * f.sab) * (1 / f.det);
    const float difference = spread - Dot(a, p) - Dot(b, q);
    Best& best = kExact[g] ? exact : partial;
    if (difference < best.difference) best = {difference, static_cast<int>(g), a, b};
  }
  Best chosen{one_colour};
  if (exact.glyph >= 0 && exact.difference < one_colour - kTie) chosen = exact;
  if (partial.glyph >= 0 && partial.difference < chosen.difference + kTie) {
    const auto [front, back] = LightFit(static_cast<std::size_t>(partial.glyph), area);
    const float shown = ShownDifference(kGlyphs[partial.glyph], front, back, area);
    const bool nearer = shown < chosen.difference - kTie, as_near_and_whole = shown < kTie && chosen.glyph >= 0;
    if (shown < one_colour - kTie && (nearer || as_near_and_whole)) {
      const BlockCell cell{kGlyphs[partial.glyph].symbol, RgbOf(front, Encode()), RgbOf(back, Encode())};
      if (cell.front != cell.back) return cell;
    }
  }
  if (chosen.glyph >= 0) {
    const BlockCell cell{kGlyphs[chosen.glyph].symbol, RgbOf(chosen.front, Encode()), RgbOf(chosen.back, Encode())};
    if (cell.front != cell.back) return cell;
  }
  const Rgb mean = RgbOf(total * (1.0f / kAreas), Encode());
  return {U' ', mean, mean};
}

// An area's pixels along one side of a cell: its share of the cell, at least one pixel (a cell
// smaller than its areas repeats pixels).
struct Span {
  int begin, end;
};
Span AreaSpan(int cell_begin, int cell_end, int part, int parts) {
  const int length = cell_end - cell_begin;
  const int begin = std::min(cell_begin + length * part / parts, cell_end - 1);
  return {begin, std::max(begin + 1, cell_begin + length * (part + 1) / parts)};
}

}  // namespace

void FitBlocks(const ScreenPicture& picture, int columns, int rows, std::vector<BlockCell>& cells) {
  cells.resize(static_cast<std::size_t>(columns) * rows);
  const Colours colours(picture.palette);
  std::array<Area, kAreas> area;
  for (int row = 0; row < rows; ++row) {
    const int y0 = row * kHeight / rows, y1 = std::max(y0 + 1, (row + 1) * kHeight / rows);
    for (int column = 0; column < columns; ++column) {
      const int x0 = column * kWidth / columns, x1 = std::max(x0 + 1, (column + 1) * kWidth / columns);
      for (int down = 0; down < kDown; ++down) {
        const Span ys = AreaSpan(y0, y1, down, kDown);
        for (int across = 0; across < kAcross; ++across) {
          const Span xs = AreaSpan(x0, x1, across, kAcross);
          area[down * kAcross + across] = AreaColour(picture, colours, xs.begin, xs.end, ys.begin, ys.end);
        }
      }
      cells[static_cast<std::size_t>(row) * columns + column] = FitCell(area);
    }
  }
}

}  // namespace orv::host
