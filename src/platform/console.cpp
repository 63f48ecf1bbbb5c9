#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/font.h"

namespace orv::platform {
namespace {

namespace ascii {
inline constexpr u8 kNul = 0x00, kBell = 0x07, kBackspace = 0x08, kTab = 0x09, kLineFeed = 0x0A;
inline constexpr u8 kCarriageReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20;
}  // namespace ascii

// ESC '[' parameters (30h-3Fh), intermediates (20h-2Fh), one final byte (40h-7Eh).
inline constexpr u8 kControlSequenceIntroducer = '[';
inline constexpr u8 kEraseDisplay = 'J';
inline constexpr int kEraseWholeDisplay = 2;
inline constexpr int kLargestParameter = 9999;
bool IsParameterByte(u8 b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(u8 b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(u8 b) { return b >= 0x40 && b <= 0x7E; }

bool IsTrailByte(u8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool IsBlankGlyph(const u8* glyph) {
  static_assert(font::kGlyphHeight == 2 * sizeof(std::uint64_t));
  std::uint64_t top, bottom;
  std::memcpy(&top, glyph, sizeof top);
  std::memcpy(&bottom, glyph + sizeof top, sizeof bottom);
  return (top | bottom) == 0;
}

inline constexpr int kTabStop = 8;
inline constexpr int kCellHeight = font::kGlyphHeight;  // mode 12h: 8x16 cells
inline constexpr int kRowBytes = kCellHeight * kBytesPerLine;
inline constexpr int kScreenBytes = kScreenHeight * kBytesPerLine;
// The console's text colour 7 is planes 0-2 set, plane 3 clear; its background is colour 0.
inline constexpr int kTextPlanes = 3;
inline constexpr int kPlanes = 4;
inline constexpr u8 kTextAttribute = 0x07;

}  // namespace

void Console::ModeChanged() {
  mode_ = vga_.Mode();
  blank_known_ = false;
  ClearWritten();
  row_ = column_ = 0;
  lead_ = -1;
  escape_ = Escape::kNone;
  UpdateCursor();
}

int Console::Rows() const { return TextMode() ? kTextRows : kGraphicsTextRows; }
bool Console::TextMode() const { return vga_.Mode() != mode::kGraphics640x480; }

void Console::Put(u8 byte) {
  // A mode set that bypassed the BIOS call still gives the new screen its own grid.
  if (vga_.Mode() != mode_) ModeChanged();
  if (escape_ != Escape::kNone && ContinueEscape(byte)) return;
  if (heading_open_) TakeHeading(byte);
  if (lead_ >= 0) {
    const u8 lead = static_cast<u8>(lead_);
    lead_ = -1;
    if (IsTrailByte(byte)) {
      PutWide(static_cast<u16>(lead << 8 | byte));
      return;
    }
    PutSingle(lead);  // a lead byte without its trail byte shows as the box of a lone byte
  }
  if (font::IsLeadByte(byte)) {
    lead_ = byte;
    return;
  }
  switch (byte) {
    case ascii::kEscape:
      escape_ = Escape::kStarted;
      break;
    case ascii::kCarriageReturn: CarriageReturn(); break;
    case ascii::kLineFeed: LineFeed(); break;
    case ascii::kBackspace: Backspace(); break;
    case ascii::kTab: Tab(); break;
    case ascii::kNul:
    case ascii::kBell: break;  // DOS/V sounds the bell and shows nothing
    default: PutSingle(byte); break;
  }
}

bool Console::ContinueEscape(u8 byte) {
  if (escape_ == Escape::kStarted) {
    if (byte != kControlSequenceIntroducer) {
      escape_ = Escape::kNone;  // ESC alone: dropped, the byte is text again
      return false;
    }
    escape_ = Escape::kParameters;
    escape_number_ = 0;
    escape_plain_ = true;
    escape_has_digit_ = false;
    return true;
  }
  if (byte >= '0' && byte <= '9') {
    escape_number_ = std::min(escape_number_ * 10 + (byte - '0'), kLargestParameter);
    escape_has_digit_ = true;
    return true;
  }
  if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
    escape_plain_ = false;
    return true;
  }
  escape_ = Escape::kNone;
  if (!IsFinalByte(byte)) return false;  // not a sequence after all: the byte is text
  if (byte == kEraseDisplay && escape_plain_ && escape_has_digit_ && escape_number_ == kEraseWholeDisplay)
    ClearScreen();
  return true;
}

void Console::TakeHeading(u8 byte) {
  if (byte < ascii::kSpace) {
    heading_open_ = false;
    return;
  }
  heading_.Append(static_cast<char>(byte));
}

void Console::PutSingle(u8 code) {
  DrawCell(row_, column_, code);
  Advance(1);
}

void Console::PutWide(u16 code) {
  if (column_ + 2 > kTextColumns) Wrap();  // a character never straddles the right edge
  DrawWide(row_, column_, code);
  Advance(2);
}

void Console::DrawCell(int row, int column, u8 code) {
  SetTextCell(row, column, code, TextCell::Half::kSingle);
  if (TextMode()) {
    vga_.Touch();
    return;
  }
  const u8* glyph = font::HalfWidth(code);
  const bool known = KnownBlank(row, column);
  if (!(known && IsBlankGlyph(glyph))) DrawGlyphRows(row, column, glyph, 1);
  vga_.Touch();
  Drew(row, column, 1, known);
}

bool Console::KnownBlank(int row, int column) const {
  return blank_known_ && vga_.Generation() == blank_generation_ && row * kTextColumns + column >= blank_from_;
}

// The cells drawn may no longer be blank, nor any before them; what the erase left blank after
// them still is.
void Console::Drew(int row, int column, int cells, bool was_known) {
  if (!was_known) return;
  blank_from_ = row * kTextColumns + column + cells;
  blank_generation_ = vga_.Generation();
}

void Console::DrawWide(int row, int column, u16 code) {
  // Both halves are freed first: undoing an old pair must not undo the new one.
  SetTextCell(row, column, ascii::kSpace, TextCell::Half::kSingle);
  SetTextCell(row, column + 1, ascii::kSpace, TextCell::Half::kSingle);
  CellAt(row, column) = TextCell{static_cast<u8>(code >> 8), kTextAttribute, TextCell::Half::kLead};
  CellAt(row, column + 1) = TextCell{static_cast<u8>(code), kTextAttribute, TextCell::Half::kTrail};
  if (!TextMode()) {
    const u8* glyph = font::FullWidth(code);
    const bool known = KnownBlank(row, column);
    DrawGlyphRows(row, column, glyph, 2);
    DrawGlyphRows(row, column + 1, glyph + 1, 2);
    vga_.Touch();
    Drew(row, column, 2, known);
    return;
  }
  vga_.Touch();
}

// Opaque: the glyph's bits in the text colour's planes, zero in the others. The planes are
// written directly, so the program's map mask stays as it set it.
void Console::DrawGlyphRows(int row, int column, const u8* glyph, int stride) {
  const int first = row * kRowBytes + column;
  const auto planes = vga_.PlanesToDraw(static_cast<u32>(first), static_cast<u32>(first + kRowBytes - kBytesPerLine + 1));
  for (int y = 0; y < kCellHeight; ++y) {
    const int at = first + y * kBytesPerLine;
    const u8 bits = glyph[y * stride];
    for (int p = 0; p < kPlanes; ++p) planes[p][at] = p < kTextPlanes ? bits : u8{0};
  }
}

// Overwriting one half of a double-byte character leaves the other half as a blank.
void Console::SetTextCell(int row, int column, u8 character, TextCell::Half half) {
  TextCell& cell = CellAt(row, column);
  if (cell.half == TextCell::Half::kLead && column + 1 < kTextColumns)
    CellAt(row, column + 1) = TextCell{};
  if (cell.half == TextCell::Half::kTrail && column > 0)
    CellAt(row, column - 1) = TextCell{};
  cell = TextCell{character, kTextAttribute, half};
}

TextCell& Console::CellAt(int row, int column) {
  if (TextMode()) return vga_.Cell(row, column);
  written_rows_ = std::max(written_rows_, row + 1);
  return written_[row * kTextColumns + column];
}

void Console::ClearWritten() {
  static constexpr std::array<TextCell, kGraphicsTextRows * kTextColumns> kBlank{};  // copied as bytes
  std::copy_n(kBlank.begin(), written_rows_ * kTextColumns, written_.begin());
  written_rows_ = 0;
  continues_.fill(false);
}

// Spaces to the next tab stop. Over cells the last erase left blank on the graphics screen (a
// title's TAB) nothing is drawn, so only the cells are written, all at once.
void Console::Tab() {
  if (!TextMode() && KnownBlank(row_, column_) && IsBlankGlyph(font::HalfWidth(ascii::kSpace))) {
    const int cells = std::min((column_ / kTabStop + 1) * kTabStop, kTextColumns) - column_;
    for (int column = column_; column < column_ + cells; ++column)
      SetTextCell(row_, column, ascii::kSpace, TextCell::Half::kSingle);
    vga_.Touch();
    Drew(row_, column_, cells, true);
    Advance(cells);
    return;
  }
  do {
    PutSingle(ascii::kSpace);
  } while (column_ % kTabStop != 0);
}

void Console::Backspace() {
  if (column_ > 0) --column_;
  UpdateCursor();
}

void Console::CarriageReturn() {
  column_ = 0;
  UpdateCursor();
}

void Console::NewLine() {
  column_ = 0;
  LineFeed();
}

void Console::LineFeed() {
  if (++row_ >= Rows()) {
    ScrollUp();
    row_ = Rows() - 1;
  }
  continues_[static_cast<std::size_t>(row_)] = false;
  UpdateCursor();
}

void Console::Wrap() {
  NewLine();
  continues_[static_cast<std::size_t>(row_)] = true;
}

// The cursor moves on at once, as the BIOS teletype output does: the 80th character of a row
// takes the cursor to the start of the next one.
void Console::Advance(int cells) {
  column_ += cells;
  if (column_ >= kTextColumns) Wrap();
  UpdateCursor();
}

void Console::ScrollUp() {
  if (TextMode()) {
    for (int row = 1; row < kTextRows; ++row)
      for (int column = 0; column < kTextColumns; ++column) vga_.Cell(row - 1, column) = vga_.Cell(row, column);
    for (int column = 0; column < kTextColumns; ++column) vga_.Cell(kTextRows - 1, column) = TextCell{};
  } else {
    const auto planes = vga_.PlanesToDraw(0, kScreenBytes);
    for (u8* plane : planes) {
      std::memmove(plane, plane + kRowBytes, kScreenBytes - kRowBytes);
      std::memset(plane + kScreenBytes - kRowBytes, 0, kRowBytes);
    }
    std::copy(written_.begin() + kTextColumns, written_.end(), written_.begin());
    std::fill(written_.end() - kTextColumns, written_.end(), TextCell{});
    std::copy(continues_.begin() + 1, continues_.end(), continues_.begin());
    continues_.back() = false;
  }
  vga_.Touch();
  blank_known_ = false;
}

void Console::ClearScreen() {
  if (TextMode()) {
    for (int row = 0; row < kTextRows; ++row)
      for (int column = 0; column < kTextColumns; ++column) vga_.Cell(row, column) = TextCell{};
  } else {
    vga_.ClearPlanes(0, kScreenBytes);
    ClearWritten();
  }
  row_ = column_ = 0;
  heading_.Clear();
  heading_open_ = true;
  UpdateCursor();
  vga_.Touch();
  blank_known_ = !TextMode();
  blank_from_ = 0;
  blank_generation_ = vga_.Generation();
}

void Console::UpdateCursor() {
  if (TextMode()) vga_.SetTextCursor(row_, column_);
}

}  // namespace orv::platform
