#include "host/terminal/terminal_text.h"

#include <algorithm>
#include <vector>

#include "platform/host_path.h"
#include "platform/sjis.h"

namespace orv::host {
namespace {

using TextCell = orv_text_cell;

constexpr int kColumns = ORV_TEXT_COLUMNS;
constexpr int kRows = ORV_TEXT_ROWS;
constexpr u8 kForegroundMask = 0x0F;
constexpr u8 kBackgroundShift = 4, kBackgroundMask = 0x07;  // bit 7 blinks

// The 6 x 6 x 6 cube of the 256 colours, from 16: the values every terminal agrees on.
constexpr int kCubeStart = 16;
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestLevel(u8 value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  return best;
}

std::string Colour(bool background, const Rgb& c, bool true_colour) {
  const std::string lead = background ? "48" : "38";
  if (true_colour)
    return lead + ";2;" + std::to_string(c[0]) + ";" + std::to_string(c[1]) + ";" + std::to_string(c[2]);
  const int index = kCubeStart + 36 * NearestLevel(c[0]) + 6 * NearestLevel(c[1]) + NearestLevel(c[2]);
  return lead + ";5;" + std::to_string(index);
}

// A cell's character as UTF-8; one that would be a control of the terminal shows as a space.
std::string CharacterOf(const TextCell& cell, const TextCell* trail) {
  const char bytes[2] = {static_cast<char>(cell.character), static_cast<char>(trail ? trail->character : 0)};
  const std::string utf8 = platform::sjis::ToUtf8(std::string_view(bytes, trail ? 2 : 1));
  return utf8.empty() ? " " : platform::host_path::Printable(utf8, " ");
}

std::string ColumnAt(int column) { return "\x1b[" + std::to_string(column + 1) + "G"; }

// A full-width character at a 0-based terminal column: both its cells painted first, and the
// cursor put after them, so that a terminal that draws it one cell wide (the East Asian
// ambiguous ones: ■, ×, ○ ...) keeps every later cell in its place.
std::string WideAt(const std::string& utf8, int column) { return "  " + ColumnAt(column) + utf8 + ColumnAt(column + 2); }

// One row of cells as text: each its character, a wide one once; how many cells each took.
struct RowPiece {
  std::string utf8;
  int cells;
};

template <class CellOf>
std::vector<RowPiece> RowPieces(CellOf cell_of, int columns) {
  std::vector<RowPiece> pieces;
  for (int column = 0; column < columns; ++column) {
    const TextCell& cell = cell_of(column);
    const bool wide = cell.half == ORV_CELL_LEAD && column + 1 < columns && cell_of(column + 1).half == ORV_CELL_TRAIL;
    if (wide) {
      pieces.push_back({CharacterOf(cell, &cell_of(column + 1)), 2});
      ++column;
    } else {
      pieces.push_back({cell.half == ORV_CELL_SINGLE ? CharacterOf(cell, nullptr) : " ", 1});
    }
  }
  while (!pieces.empty() && pieces.back().utf8 == " ") pieces.pop_back();
  return pieces;
}

// How many pieces a row has up to its last cell, blanks included.
int PiecesInFullRow(const ConsoleText& console, int row) {
  int pieces = 0;
  for (int column = 0; column < kColumns; ++column, ++pieces)
    if (console.WrittenCell(row, column).half == ORV_CELL_LEAD) ++column;
  return pieces;
}

constexpr std::string_view kStatusStyle = "\x1b[0;7m";  // reverse video: apart from the picture

}  // namespace

void EncodeStatusLine(const ConsoleText& console, const TerminalSize& size, std::string& out) {
  // After a line end the cursor stands at the start of an empty row: the text is above it.
  int last = console.Row();
  if (console.Column() == 0 && last > 0 && !console.Continues(last)) --last;
  // The line is its rows from the one it started on: a long answer wraps at column 80.
  int first_row = last;
  while (first_row > 0 && console.Continues(first_row)) --first_row;
  std::vector<RowPiece> pieces;
  for (int row = first_row; row <= last; ++row) {
    std::vector<RowPiece> part = RowPieces([&](int column) -> const TextCell& { return console.WrittenCell(row, column); }, kColumns);
    // A row that wrapped was full to its end: its blanks there are text too.
    if (row < last) part.resize(static_cast<std::size_t>(std::max<int>(static_cast<int>(part.size()), PiecesInFullRow(console, row))), {" ", 1});
    pieces.insert(pieces.end(), part.begin(), part.end());
  }
  int cells = 0;
  for (const RowPiece& p : pieces) cells += p.cells;
  std::size_t first = 0;
  while (cells > size.columns && first < pieces.size()) cells -= pieces[first++].cells;
  out += "\x1b[" + std::to_string(size.rows) + ";1H";
  out += kStatusStyle;
  int column = 0;
  for (std::size_t i = first; i < pieces.size(); ++i) {
    out += pieces[i].cells == 2 ? WideAt(pieces[i].utf8, column) : pieces[i].utf8;
    column += pieces[i].cells;
  }
  out += std::string(static_cast<std::size_t>(std::max(0, size.columns - cells)), ' ');
  out += "\x1b[0m";
}

void EncodeTextScreen(const TextScreen& vga, const TerminalSize& size, bool true_colour, std::string& out) {
  const int shown_columns = std::min(kColumns, size.columns);
  const int shown_rows = std::min(kRows, size.rows);
  const int left = (size.columns - shown_columns) / 2;
  const int top = (size.rows - shown_rows) / 2;
  for (int row = 0; row < shown_rows; ++row) {
    out += "\x1b[" + std::to_string(top + row + 1) + ";" + std::to_string(left + 1) + "H";
    u8 attribute = 0;
    bool coloured = false;
    for (int column = 0; column < shown_columns; ++column) {
      const TextCell& cell = vga.Cell(row, column);
      const bool wide = cell.half == ORV_CELL_LEAD && column + 1 < shown_columns && vga.IsRightHalf(row, column + 1);
      if (!coloured || cell.attribute != attribute) {
        attribute = cell.attribute;
        coloured = true;
        out += "\x1b[0;" + Colour(false, vga.Colour(attribute & kForegroundMask), true_colour) + ";" +
               Colour(true, vga.Colour(static_cast<u8>(attribute >> kBackgroundShift & kBackgroundMask)), true_colour) + "m";
      }
      if (wide) {
        out += WideAt(CharacterOf(cell, &vga.Cell(row, column + 1)), left + column);
        ++column;
      } else {
        // A half of a wide character cut from its other half shows as a space.
        out += cell.half == ORV_CELL_SINGLE ? CharacterOf(cell, nullptr) : " ";
      }
    }
    out += "\x1b[0m";
  }
}

}  // namespace orv::host
