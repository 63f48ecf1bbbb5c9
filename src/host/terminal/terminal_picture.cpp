#include "host/terminal/terminal_picture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/picture_geometry.h"

namespace orv::host {
namespace {

constexpr int kWidth = ORV_SCREEN_WIDTH;
constexpr int kHeight = ORV_SCREEN_HEIGHT;
constexpr int kGuessedCellWidth = 10;
constexpr int kGuessedCellHeight = 20;
// However large the terminal says it is, the picture is at most the screen at this whole scale
// (a 4K display's height holds it four times), and the block characters at most as many cells as
// give each quarter of a cell a pixel of its own: more shows nothing more, and costs memory and
// time with every frame.
constexpr int kLargestScale = 4;
constexpr int kMostCellColumns = kWidth / 2, kMostCellRows = kHeight / 2;

}  // namespace

void ScreenPicture::Capture(const Host& host) {
  indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
  u8 colours[ORV_SCREEN_COLOURS][3];
  const int count = host.ScreenColourNumbers(indices.data(), colours);
  palette.clear();
  for (int c = 0; c < count && c < ORV_SCREEN_COLOURS; ++c) palette.push_back({colours[c][0], colours[c][1], colours[c][2]});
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
