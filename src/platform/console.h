#pragma once
// The DOS/V console: what the program writes to the standard output appears on the emulated
// screen, in mode 12h drawn into video memory as 8x16 cells, in mode 03h in the text buffer.
#include <array>

#include "platform/types.h"
#include "platform/vga.h"

namespace orv::platform {

inline constexpr int kGraphicsTextRows = 30;

class Console {
 public:
  explicit Console(Vga& vga) : vga_(vga), mode_(vga.Mode()) {}

  // A BIOS mode set homes the cursor.
  void ModeChanged();
  // One byte: printable bytes (a Shift-JIS character arrives as its two bytes one after the
  // other), CR, LF, BS, TAB and the sequence ESC "[2J".
  void Put(u8 byte);

  int Row() const { return row_; }
  int Column() const { return column_; }

  // The text written first after the last ESC "[2J", up to the first control byte: the title
  // that the file loop puts there names the file being shown. Shift-JIS, at most 255 bytes.
  std::string_view Heading() const { return heading_.View(); }

  // What the console wrote on the graphics screen (mode 12h), cell by cell as on the text
  // screen: the characters and their attribute, kept apart from the pixels (which a picture
  // draws over), so that a host can show the text as text.
  const TextCell& WrittenCell(int row, int column) const { return written_[row * kTextColumns + column]; }
  // Whether the row goes on from the one above it (the text wrapped at column 80) rather than
  // starting after a line end.
  bool Continues(int row) const { return continues_[static_cast<std::size_t>(row)]; }

 private:
  enum class Escape : u8 { kNone, kStarted, kParameters };

  int Rows() const;
  bool TextMode() const;
  // Feeds a byte to an escape sequence in progress; false when the byte is not part of it.
  bool ContinueEscape(u8 byte);
  void PutSingle(u8 code);
  void PutWide(u16 code);
  void DrawCell(int row, int column, u8 code);
  void DrawWide(int row, int column, u16 code);
  void DrawGlyphRows(int row, int column, const u8* glyph, int stride);
  void SetTextCell(int row, int column, u8 character, TextCell::Half half);
  // The cell the text goes to: the text screen's, or the one kept for the graphics screen.
  TextCell& CellAt(int row, int column);
  void ClearWritten();
  void Tab();
  void Backspace();
  void CarriageReturn();
  void NewLine();
  void Wrap();  // to the next row, which goes on from this one
  void LineFeed();
  void ScrollUp();
  void ClearScreen();
  void Advance(int cells);
  void UpdateCursor();
  void TakeHeading(u8 byte);
  bool KnownBlank(int row, int column) const;
  void Drew(int row, int column, int cells, bool was_known);

  Vga& vga_;
  u8 mode_ = mode::kText80x25;  // the mode the cursor position belongs to
  int row_ = 0;
  int column_ = 0;
  int lead_ = -1;
  Escape escape_ = Escape::kNone;
  int escape_number_ = 0;        // the parameter read so far
  bool escape_plain_ = true;     // one number and nothing else, as in ESC "[2J"
  bool escape_has_digit_ = false;
  std::array<TextCell, kGraphicsTextRows * kTextColumns> written_{};
  std::array<bool, kGraphicsTextRows> continues_{};
  int written_rows_ = kGraphicsTextRows;  // rows of written_ that may hold more than blanks
  PathString heading_;
  bool heading_open_ = false;  // from a clear until the first control byte
  // In mode 12h, from an erase on: the cells from blank_from_ on (row x 80 + column) are blank,
  // as long as nothing but this console has changed the screen since (the VGA's generation is
  // still blank_generation_). A blank glyph there, the spaces of a title's TAB, draws nothing.
  bool blank_known_ = false;
  int blank_from_ = 0;
  u32 blank_generation_ = 0;
};

}  // namespace orv::platform
