#include "host/terminal/terminal_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/picture_geometry.h"

namespace orv::host {
namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
constexpr int kBytesPerPixel = 3;
constexpr int kMostColours = 16;
constexpr int kGuessedCellWidth = 10;
constexpr int kGuessedCellHeight = 20;
// However large the terminal says it is, the picture is at most the screen at this whole scale
// (a 4K display's height holds it four times), and the block characters at most as many cells as
// give each quarter of a cell a pixel of its own: more shows nothing more, and costs memory and
// time with every frame.
constexpr int kLargestScale = 4;
constexpr int kMostCellColumns = kWidth / 2, kMostCellRows = kHeight / 2;

u32 Pack(const u8* p) { return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2]; }

// The graphics screen read as the adapter reads it, colour numbers straight from the planes:
// screen line n shows the 80 bytes of each plane from (start + 80 n) mod 65,536, bit 7 leftmost,
// plane p giving bit p of the colour number.
void CaptureGraphics(const platform::Vga& vga, std::vector<u8>& numbers) {
  // Each byte of a plane spread over eight pixels, bit 7 first: OR-ed together, shifted by the
  // plane's number, they give eight colour numbers at once.
  static const std::array<std::uint64_t, 256> kSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b)
      for (int bit = 0; bit < 8; ++bit)
        if (b & (0x80 >> bit)) table[b] |= std::uint64_t{1} << (8 * bit);
    return table;
  }();
  const u16 start = vga.StartAddress();
  u8* out = numbers.data();
  for (int line = 0; line < kHeight; ++line) {
    const u16 line_start = static_cast<u16>(start + platform::kBytesPerLine * line);
    for (int b = 0; b < platform::kBytesPerLine; ++b, out += 8) {
      const u16 at = static_cast<u16>(line_start + b);
      const std::uint64_t eight = kSpread[vga.Plane(0)[at]] | kSpread[vga.Plane(1)[at]] << 1 | kSpread[vga.Plane(2)[at]] << 2 |
                        kSpread[vga.Plane(3)[at]] << 3;
      std::memcpy(out, &eight, sizeof eight);
    }
  }
}

}  // namespace

void ScreenPicture::Capture(const platform::Vga& vga) {
  indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
  palette.clear();
  if (vga.Mode() == platform::mode::kGraphics640x480 && !vga.Blanked()) {
    CaptureGraphics(vga, indices);
    for (int c = 0; c < kMostColours; ++c) palette.push_back(vga.Colour(static_cast<u8>(c)));
    return;
  }
  CaptureRendered(vga);
}

// The text screen (and a blank one) as the adapter renders it, its colours found back.
void ScreenPicture::CaptureRendered(const platform::Vga& vga) {
  rgb_.resize(static_cast<std::size_t>(kWidth) * kHeight * kBytesPerPixel);
  vga.Render(rgb_.data());
  // The screen shows at most 16 colours: the colour of a pixel is found among those seen so
  // far, starting with the last one, which is nearly always it.
  std::array<u32, kMostColours> packed{};
  int count = 0, last = 0;
  const u8* p = rgb_.data();
  for (u8& index : indices) {
    const u32 colour = Pack(p);
    if (count == 0 || packed[last] != colour) {
      int i = 0;
      while (i < count && packed[i] != colour) ++i;
      if (i == count && count < kMostColours) {
        packed[count++] = colour;
        palette.push_back({p[0], p[1], p[2]});
      }
      last = std::min(i, count - 1);
    }
    index = static_cast<u8>(last);
    p += kBytesPerPixel;
  }
}

void ScaleIndices(const std::vector<u8>& indices, int width, int height, std::vector<u8>& out) {
  out.resize(static_cast<std::size_t>(width) * height);
  std::vector<int> from_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) from_x[x] = static_cast<int>(static_cast<long>(x) * kWidth / width);
  int previous_source = -1;
  for (int y = 0; y < height; ++y) {
    u8* row = out.data() + static_cast<std::size_t>(y) * width;
    const int source = static_cast<int>(static_cast<long>(y) * kHeight / height);
    if (source == previous_source) {
      std::memcpy(row, row - width, static_cast<std::size_t>(width));
      continue;
    }
    const u8* in = indices.data() + static_cast<std::size_t>(source) * kWidth;
    for (int x = 0; x < width; ++x) row[x] = in[from_x[x]];
    previous_source = source;
  }
}

int TerminalSize::CellWidth() const { return width > 0 && columns > 0 ? std::max(1, width / columns) : kGuessedCellWidth; }
int TerminalSize::CellHeight() const { return height > 0 && rows > 0 ? std::max(1, height / rows) : kGuessedCellHeight; }

PixelPlacement PlacePixels(const TerminalSize& size, bool keep_last_row) {
  const int cell_width = size.CellWidth(), cell_height = size.CellHeight();
  const int rows = std::max(1, size.rows - (keep_last_row ? 1 : 0));
  const long area_width = static_cast<long>(std::max(1, size.columns)) * cell_width;
  const long area_height = static_cast<long>(rows) * cell_height;
  const auto within = [](long area, int largest, int bound) {
    return static_cast<int>(std::min<long>(largest > 0 ? std::min<long>(area, largest) : area, bound));
  };
  const PictureRect fit = FitPicture(within(area_width, size.largest_width, kWidth * kLargestScale),
                                     within(area_height, size.largest_height, kHeight * kLargestScale));
  const long x = (area_width - fit.width) / 2, y = (area_height - fit.height) / 2;
  return {static_cast<int>(x / cell_width), static_cast<int>(y / cell_height), std::max(1, fit.width), std::max(1, fit.height)};
}

CellPlacement PlaceCells(const TerminalSize& size) {
  const int columns = std::clamp(size.columns, 1, kMostCellColumns), rows = std::clamp(size.rows, 1, kMostCellRows);
  // The picture's height in cells for the full width: 3/4 of its width in pixels over the
  // cell's height.
  const long wide_rows = (static_cast<long>(columns) * size.CellWidth() * kHeight + static_cast<long>(kWidth) * size.CellHeight() / 2) /
                         (static_cast<long>(kWidth) * size.CellHeight());
  CellPlacement p;
  if (wide_rows <= rows) {
    p.columns = columns;
    p.rows = static_cast<int>(std::max(1L, wide_rows));
  } else {
    p.rows = rows;
    p.columns = static_cast<int>(std::clamp((static_cast<long>(rows) * size.CellHeight() * kWidth + static_cast<long>(kHeight) * size.CellWidth() / 2) /
                                                (static_cast<long>(kHeight) * size.CellWidth()),
                                            1L, static_cast<long>(columns)));
  }
  p.column = (std::max(1, size.columns) - p.columns) / 2;
  p.row = (std::max(1, size.rows) - p.rows) / 2;
  return p;
}

}  // namespace orv::host
