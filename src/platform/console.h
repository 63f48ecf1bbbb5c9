#pragma once
// The DOS/V console: what the program writes to the standard output appears on the emulated
// screen, in mode 12h drawn into video memory as 8x16 cells, in mode 03h in the text buffer.
#include "platform/types.h"
#include "platform/vga.h"

namespace orv::platform {

inline constexpr int kGraphicsTextRows = 30;

class Console {
 public:
  explicit Console(Vga& vga) : vga_(vga) {}

  // A BIOS mode set homes the cursor.
  void ModeChanged();
  // One byte: printable bytes (a Shift-JIS character arrives as its two bytes one after the
  // other), CR, LF, BS, TAB and the sequence ESC "[2J".
  void Put(u8 byte);

  int Row() const { return row_; }
  int Column() const { return column_; }

 private:
  int Rows() const;
  void DrawCell(int row, int column, u8 code);
  void DrawWide(int row, int column, u16 code);
  void NewLine();
  void ScrollUp();
  void ClearScreen();
  void Advance(int cells);

  Vga& vga_;
  int row_ = 0;
  int column_ = 0;
  int lead_ = -1;
  int escape_state_ = 0;
};

}  // namespace orv::platform
