// How much a picture drawn in block characters looks like the screen it shows: one figure, the
// mean CIE76 colour difference (ΔE, in CIELAB) between what the terminal shows and the screen,
// both reduced to the same grid of areas.
//
//   bench_block_likeness SCREEN.png CAPTURE [SHOWN.png]
//
// SCREEN.png is the screen as a 640 x 480 RGB PNG (orv --snapshot=); CAPTURE is a terminal's
// screen as `tmux capture-pane -p -e` gives it (rows of text with their SGR colours), of any
// program that drew the screen in block characters. The picture is the box of cells that were
// given a colour. Each cell is rendered at its glyph's coverage (the block elements cover known
// parts of a cell, in front or behind) and compared with the part of the screen it stands for,
// over a grid of 2 x 4 areas a cell (square areas in a cell of 1:2) and over whole cells.
// Colours are mixed as light mixes (linear RGB): a dithered picture seen from afar is the
// average of its light. Prints "CELL_DE AREA_DE COLUMNS ROWS"; SHOWN.png, when named, gets the
// capture as rendered, one pixel an area.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSub = 8;  // the coverage of a glyph in eighths of a cell each way

using Rgb = std::array<double, 3>;  // linear light, 0..1

double Linear(double v) {
  v /= 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Rgb LinearOf(int r, int g, int b) { return {Linear(r), Linear(g), Linear(b)}; }

std::array<double, 3> Lab(const Rgb& c) {
  const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double DeltaE(const Rgb& a, const Rgb& b) {
  const auto p = Lab(a), q = Lab(b);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Which eighths of a cell (row-major, 8 x 8) a glyph shows in its foreground colour.
using Coverage = std::array<bool, kSub * kSub>;

Coverage Rect(int x0, int x1, int y0, int y1) {
  Coverage c{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) c[y * kSub + x] = true;
  return c;
}

Coverage Union(const Coverage& a, const Coverage& b) {
  Coverage c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = a[i] || b[i];
  return c;
}

std::optional<Coverage> CoverageOf(char32_t glyph) {
  const Coverage tl = Rect(0, 4, 0, 4), tr = Rect(4, 8, 0, 4), bl = Rect(0, 4, 4, 8), br = Rect(4, 8, 4, 8);
  if (glyph == U' ' || glyph == 0x00A0) return Coverage{};
  if (glyph >= 0x2581 && glyph <= 0x2588) return Rect(0, 8, 8 - static_cast<int>(glyph - 0x2580), 8);  // ▁..█
  if (glyph >= 0x2589 && glyph <= 0x258F) return Rect(0, 8 - static_cast<int>(glyph - 0x2588), 0, 8);  // ▉..▏
  switch (glyph) {
    case U'▀': return Rect(0, 8, 0, 4);
    case U'▐': return Rect(4, 8, 0, 8);
    case U'▔': return Rect(0, 8, 0, 1);
    case U'▕': return Rect(7, 8, 0, 8);
    case U'▖': return bl;
    case U'▗': return br;
    case U'▘': return tl;
    case U'▙': return Union(Union(tl, bl), br);
    case U'▚': return Union(tl, br);
    case U'▛': return Union(Union(tl, tr), bl);
    case U'▜': return Union(Union(tl, tr), br);
    case U'▝': return tr;
    case U'▞': return Union(tr, bl);
    case U'▟': return Union(Union(tr, bl), br);
    default: return std::nullopt;
  }
}

struct Cell {
  char32_t glyph = U' ';
  std::optional<Rgb> front, back;
};

// The terminal's screen from capture-pane's text: UTF-8 characters and SGR sequences.
class Capture {
 public:
  explicit Capture(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) Row(line);
  }
  std::vector<std::vector<Cell>> rows;

 private:
  void Row(const std::string& line) {
    std::vector<Cell>& row = rows.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      const unsigned char b = static_cast<unsigned char>(line[i]);
      if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
        if (end < line.size() && line[end] == 'm') Sgr(line.substr(i + 2, end - i - 2));
        i = end + 1;
        continue;
      }
      const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
      for (int k = 1; k < length && i + k < line.size(); ++k) c = c << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
      i += length;
      Cell cell{c, reverse_ ? back_ : front_, reverse_ ? front_ : back_};
      row.push_back(cell);
    }
  }

  void Sgr(const std::string& parameters) {
    std::vector<int> p;
    std::stringstream in(parameters);
    std::string item;
    while (std::getline(in, item, ';')) p.push_back(item.empty() ? 0 : std::stoi(item));
    if (p.empty()) p.push_back(0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) front_ = back_ = std::nullopt, reverse_ = false;
      else if (v == 7) reverse_ = true;
      else if (v == 27) reverse_ = false;
      else if (v == 39) front_ = std::nullopt;
      else if (v == 49) back_ = std::nullopt;
      else if ((v == 38 || v == 48) && i + 1 < p.size()) {
        std::optional<Rgb>& target = v == 38 ? front_ : back_;
        if (p[i + 1] == 2 && i + 4 < p.size()) {
          target = LinearOf(p[i + 2], p[i + 3], p[i + 4]);
          i += 4;
        } else if (p[i + 1] == 5 && i + 2 < p.size()) {
          target = Indexed(p[i + 2]);
          i += 2;
        }
      } else if (v >= 30 && v <= 37) front_ = Indexed(v - 30);
      else if (v >= 40 && v <= 47) back_ = Indexed(v - 40);
      else if (v >= 90 && v <= 97) front_ = Indexed(v - 90 + 8);
      else if (v >= 100 && v <= 107) back_ = Indexed(v - 100 + 8);
    }
  }

  // xterm's 256 colours.
  static Rgb Indexed(int n) {
    static const int kBase[16][3] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
                                     {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
                                     {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (n < 16) return LinearOf(kBase[n][0], kBase[n][1], kBase[n][2]);
    if (n < 232) {
      const int levels[6] = {0, 95, 135, 175, 215, 255};
      n -= 16;
      return LinearOf(levels[n / 36], levels[n / 6 % 6], levels[n % 6]);
    }
    const int grey = 8 + 10 * (n - 232);
    return LinearOf(grey, grey, grey);
  }

  std::optional<Rgb> front_, back_;
  bool reverse_ = false;
};

std::vector<Rgb> ReadScreen(const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (image.width != kWidth || image.height != kHeight || !png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return {};
  std::vector<Rgb> screen;
  for (std::size_t i = 0; i < bytes.size(); i += 3) screen.push_back(LinearOf(bytes[i], bytes[i + 1], bytes[i + 2]));
  return screen;
}

// The screen's light over a rectangle in pixels (fractions of pixels count by their part).
Rgb Average(const std::vector<Rgb>& screen, double x0, double x1, double y0, double y1) {
  Rgb sum{};
  double area = 0;
  for (int y = static_cast<int>(y0); y < y1 && y < kHeight; ++y) {
    const double h = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(x0); x < x1 && x < kWidth; ++x) {
      const double w = (std::min<double>(x + 1, x1) - std::max<double>(x, x0)) * h;
      for (int k = 0; k < 3; ++k) sum[k] += w * screen[static_cast<std::size_t>(y) * kWidth + x][k];
      area += w;
    }
  }
  for (double& v : sum) v /= area;
  return sum;
}

}  // namespace

double Encoded(double v) { return 255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055); }

bool WriteShown(const char* path, const std::vector<Rgb>& shown, int width, int height) {
  std::vector<png_byte> bytes;
  for (const Rgb& c : shown)
    for (double v : c) bytes.push_back(static_cast<png_byte>(std::clamp(std::lround(Encoded(v)), 0L, 255L)));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, bytes.data(), 0, nullptr) != 0;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SCREEN.png CAPTURE [SHOWN.png]\n", argv[0]);
    return 2;
  }
  const std::vector<Rgb> screen = ReadScreen(argv[1]);
  if (screen.empty()) {
    std::fprintf(stderr, "%s: not a 640x480 PNG\n", argv[1]);
    return 1;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const Capture capture(text.str());
  // The picture: the box of the cells that were given a colour.
  int top = -1, bottom = -1, left = 1 << 30, right = -1;
  for (int r = 0; r < static_cast<int>(capture.rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(capture.rows[r].size()); ++c) {
      const Cell& cell = capture.rows[r][c];
      if (!cell.front && !cell.back) continue;
      if (top < 0) top = r;
      bottom = r;
      left = std::min(left, c);
      right = std::max(right, c);
    }
  if (top < 0) {
    std::fprintf(stderr, "%s: no coloured cells\n", argv[2]);
    return 1;
  }
  const int columns = right - left + 1, rows = bottom - top + 1;
  const Rgb kDefaultBack = LinearOf(0, 0, 0), kDefaultFront = LinearOf(229, 229, 229);
  std::map<char32_t, int> unknown;
  double cell_sum = 0, area_sum = 0;
  long cells = 0, areas = 0;
  constexpr int kAcross = 2, kDown = 4;
  std::vector<Rgb> shown_areas(static_cast<std::size_t>(columns) * kAcross * rows * kDown);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::vector<Cell>& row = capture.rows[top + r];
      const Cell cell = left + c < static_cast<int>(row.size()) ? row[left + c] : Cell{};
      std::optional<Coverage> coverage = CoverageOf(cell.glyph);
      if (!coverage) {
        ++unknown[cell.glyph];
        coverage = Coverage{};
      }
      const Rgb front = cell.front.value_or(kDefaultFront), back = cell.back.value_or(kDefaultBack);
      const double cx = static_cast<double>(kWidth) / columns, cy = static_cast<double>(kHeight) / rows;
      Rgb whole{};
      for (int ay = 0; ay < kDown; ++ay)
        for (int ax = 0; ax < kAcross; ++ax) {
          int covered = 0;
          for (int y = ay * kSub / kDown; y < (ay + 1) * kSub / kDown; ++y)
            for (int x = ax * kSub / kAcross; x < (ax + 1) * kSub / kAcross; ++x) covered += (*coverage)[y * kSub + x];
          const double f = static_cast<double>(covered) / (kSub * kSub / (kAcross * kDown));
          Rgb shown;
          for (int k = 0; k < 3; ++k) shown[k] = f * front[k] + (1 - f) * back[k];
          for (int k = 0; k < 3; ++k) whole[k] += shown[k] / (kAcross * kDown);
          shown_areas[static_cast<std::size_t>(r * kDown + ay) * columns * kAcross + c * kAcross + ax] = shown;
          const double x0 = cx * (c + static_cast<double>(ax) / kAcross), y0 = cy * (r + static_cast<double>(ay) / kDown);
          area_sum += DeltaE(shown, Average(screen, x0, x0 + cx / kAcross, y0, y0 + cy / kDown));
          ++areas;
        }
      cell_sum += DeltaE(whole, Average(screen, cx * c, cx * (c + 1), cy * r, cy * (r + 1)));
      ++cells;
    }
  for (const auto& [glyph, count] : unknown)
    std::fprintf(stderr, "%s: U+%04X in %d cells has no known coverage (taken as a space)\n", argv[2], static_cast<unsigned>(glyph), count);
  if (argc == 4 && !WriteShown(argv[3], shown_areas, columns * kAcross, rows * kDown)) {
    std::fprintf(stderr, "%s: cannot write\n", argv[3]);
    return 1;
  }
  std::printf("%.3f %.3f %d %d\n", cell_sum / cells, area_sum / areas, columns, rows);
  return 0;
}
