#pragma once
// The text screen (mode 03h: the document pages, the usage text, a run-time error's screen) as
// the terminal's own text: every cell its character, in its attribute's colours, so that it reads
// in any terminal and can be selected and copied.
#include <string>

#include "host/terminal/terminal_picture.h"

namespace orv::host {

// The text screen as the host gives it.
struct TextScreen {
  orv_text_screen screen{};

  const orv_text_cell& Cell(int row, int column) const { return screen.cells[row * ORV_TEXT_COLUMNS + column]; }
  // The right half of a double-byte character whose left half is beside it.
  bool IsRightHalf(int row, int column) const {
    return column > 0 && column < ORV_TEXT_COLUMNS && Cell(row, column).half == ORV_CELL_TRAIL &&
           Cell(row, column - 1).half == ORV_CELL_LEAD;
  }
  Rgb Colour(u8 number) const { return {screen.colours[number][0], screen.colours[number][1], screen.colours[number][2]}; }
};

// The console's text on the graphics screen as the host gives it.
struct ConsoleText {
  orv_console_text text{};

  const orv_text_cell& WrittenCell(int row, int column) const { return text.cells[row * ORV_TEXT_COLUMNS + column]; }
  bool Continues(int row) const { return text.continues[row] != 0; }
  int Row() const { return text.row; }
  int Column() const { return text.column; }
};

// Appends what draws the 80 x 25 cells of `vga`'s text screen, centred on a terminal of `size`
// (the columns and rows beyond it cut off), colours in 24-bit when `true_colour`, else the
// nearest of the 256.
void EncodeTextScreen(const TextScreen& vga, const TerminalSize& size, bool true_colour, std::string& out);

// The console's latest row of text on the graphics screen (the title line with the name and
// comment; the copy question and the answer as it is typed) as a status line in the terminal's
// last row, under the picture: its end, where the typing is, when the row is too long.
void EncodeStatusLine(const ConsoleText& console, const TerminalSize& size, std::string& out);

}  // namespace orv::host
