/*
 * Feeds bytes to the console one at a time and checks what they leave behind: glyph bits in the
 * four planes of mode 12h, character cells in mode 03h, and the rows of text that the console
 * keeps beside the pixels. The console draws into a Vga that the tests also write directly, so
 * that they can put foreign bytes under the text or beside it. A mode has to be set before
 * anything is written. The parameterised suites run one check over many writers or byte strings,
 * and the cases for text run on both kinds of screen.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/font.h"

namespace orv::platform {
namespace {

// A cell is 8 pixels wide and 16 high, so in one plane it takes one byte on each of 16 lines.
constexpr int kCellBytes = 16;
const std::string kKanji = "\x88\x9F";  // U+4E9C

class ConsoleTest : public testing::Test {
 protected:
  void Graphics() { Mode(mode::kGraphics640x480); }
  void Text() { Mode(mode::kText80x25); }
  // Sets the mode on the Vga first and then tells the console. One test below leaves out the
  // second step on purpose.
  void Mode(u8 m) {
    vga.SetMode(m);
    console.ModeChanged();
  }
  // Double-byte characters and escape sequences reach the console in pieces, so it has to keep its
  // state from one Put to the next, and also from one Write to the next.
  void Write(std::string_view bytes) {
    for (char c : bytes) console.Put(static_cast<u8>(c));
  }

  // The 16 bytes of one plane that a mode 12h cell covers, top row first.
  std::vector<u8> CellBits(int plane, int row, int column) const {
    // A line is 80 bytes, so row 1, column 2 starts at byte 16 * 80 + 2 = 1282 and goes on every
    // 80 bytes from there.
    std::vector<u8> bits;
    for (int y = 0; y < kCellBytes; ++y) bits.push_back(vga.Plane(plane)[(row * 16 + y) * kBytesPerLine + column]);
    return bits;
  }
  static std::vector<u8> HalfGlyph(u8 code) { return {font::HalfWidth(code), font::HalfWidth(code) + 16}; }
  static std::vector<u8> FullGlyphHalf(std::string_view code, int half) {
    // The bytes go through u8 first: a plain char may be signed, and 88h would then spread its
    // sign over the high bits. For kKanji the code is 889Fh. The glyph has two bytes a line, the
    // left half at 2 * y and the right half one further.
    const u8* g = font::FullWidth(static_cast<u16>(static_cast<u8>(code[0]) << 8 | static_cast<u8>(code[1])));
    std::vector<u8> bits;
    for (int y = 0; y < 16; ++y) bits.push_back(g[2 * y + half]);
    return bits;
  }
  static std::vector<u8> Blank() { return std::vector<u8>(kCellBytes, 0); }

  // One row of the mode 03h text buffer, its characters as bytes, trailing blanks removed.
  std::string RowText(int row) const {
    std::string text;
    for (int column = 0; column < kTextColumns; ++column) text.push_back(static_cast<char>(vga.Cell(row, column).character));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the result is the
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // Declared before the console, which is built from it and must not outlive it.
  Vga vga;
  Console console{vga};
};

TEST_F(ConsoleTest, GraphicsCharacterIsColour7OnColour0InItsCell) {
  Graphics();
  // 40 lines cover text rows 0 and 1 and half of row 2. With every bit set beforehand, a console
  // that only added the glyph's bits would leave the cell's background and plane 3 filled.
  for (int p = 0; p < 4; ++p) std::memset(vga.MutablePlane(p), 0xFF, 40 * kBytesPerLine);  // opaque
  Write("AB\r\nC");
  // Colour 7 has bits 0 to 2 set, so these three planes show the glyph and plane 3 is cleared.
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(CellBits(p, 0, 0), HalfGlyph('A')) << p;
    EXPECT_EQ(CellBits(p, 0, 1), HalfGlyph('B')) << p;
    EXPECT_EQ(CellBits(p, 1, 0), HalfGlyph('C')) << p;
  }
  EXPECT_EQ(CellBits(3, 0, 0), Blank());
  EXPECT_EQ(CellBits(3, 1, 0), Blank());
  EXPECT_EQ(CellBits(0, 0, 2), std::vector<u8>(kCellBytes, 0xFF));  // untouched cell
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 1);
}

TEST_F(ConsoleTest, GraphicsTextStartsAtOffset0AndKeepsTheMapMask) {
  Graphics();
  // The low byte picks sequencer register 2, the map mask, and the high byte 08h leaves plane 3
  // alone open to stores. The CRTC start address is moved to 2000h. The console must still draw in
  // planes 0 to 2 at offset 0, and must give back the mask as it found it.
  vga.Out16(port::kSequencerIndex, 0x0802);
  vga.Out8(port::kCrtcIndex, reg::kCrtcStartHigh);
  vga.Out8(port::kCrtcData, 0x20);
  const u32 before = vga.Generation();
  Write("A");
  EXPECT_EQ(CellBits(0, 0, 0), HalfGlyph('A'));
  EXPECT_EQ(vga.MapMask(), 0x08);
  // The generation has to move with the console's own drawing too, not just with stores by the
  // program.
  EXPECT_NE(vga.Generation(), before);
}

TEST_F(ConsoleTest, EraseDisplayClearsTheScreenLinesOfAllPlanesAndHomes) {
  Graphics();
  for (int p = 0; p < 4; ++p) std::memset(vga.MutablePlane(p), 0xFF, kPlaneBytes);
  Write("abc\r\nde\x1B[2J");
  for (int p = 0; p < 4; ++p) {
    const u8* plane = vga.Plane(p);
    EXPECT_EQ(std::count(plane, plane + 480 * kBytesPerLine, 0), 480 * kBytesPerLine) << p;
    EXPECT_EQ(plane[480 * kBytesPerLine], 0xFF) << p;  // below the screen: not the console's
  }
  EXPECT_EQ(console.Row(), 0);
  EXPECT_EQ(console.Column(), 0);
  // Shows that the next character really lands in the first cell, beyond what Row and Column
  // report.
  Write("X");
  EXPECT_EQ(CellBits(0, 0, 0), HalfGlyph('X'));
}

// Whatever drew into the planes, and wherever: an erase leaves lines 0-479 clear and the bytes
// below them as they were, and so does a second erase after drawing again; a mode set then
// clears all 64 KB, what the erases left below the screen included.
struct DrawCase {
  const char* name;
  std::function<void(Vga&, Console&)> draw;
};
// GoogleTest finds this by the type of its argument and prints the case's name in place of its raw
// bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class ConsoleErase : public ConsoleTest, public testing::WithParamInterface<DrawCase> {
 protected:
  using Planes = std::array<std::vector<u8>, 4>;
  // Takes whole planes, so a stray write anywhere in the 64 KB shows up.
  Planes Snapshot() const {
    Planes planes;
    for (int p = 0; p < 4; ++p) planes[p].assign(vga.Plane(p), vga.Plane(p) + kPlaneBytes);
    return planes;
  }
  // What an erase must leave of `before`.
  static Planes Erased(Planes before) {
    for (auto& plane : before) std::fill_n(plane.begin(), 480 * kBytesPerLine, u8{0});
    return before;
  }
};

TEST_P(ConsoleErase, ClearsWhatWasDrawnOnTheScreenLinesAndNothingBelow) {
  Graphics();
  // The second round draws on a screen that was erased once. A console that remembers which parts
  // are dirty must notice the new drawing as well, and must still leave the bytes that round one
  // put below the screen.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    GetParam().draw(vga, console);
    // Worked out from the planes as drawn, before the erase, so that no case has to state its own
    // result.
    const Planes want = Erased(Snapshot());
    Write("\x1B[2J");
    ASSERT_EQ(Snapshot(), want);
  }
  // The mode is the one already set; setting it again must clear the planes all the same.
  vga.SetMode(mode::kGraphics640x480);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(std::count(vga.Plane(p), vga.Plane(p) + kPlaneBytes, 0), kPlaneBytes) << p;
}

// None of the bytes is 0, so any byte that an erase misses can be seen. The four columns overlap
// in the same six bytes, which leaves exactly three bytes from kRun + 3 onwards.
const u8 kRun[] = {0x81, 0x42, 0x24, 0x18, 0xFF, 0x01};
const std::array<const u8*, 4> kColumns = {kRun, kRun + 1, kRun + 2, kRun + 3};

INSTANTIATE_TEST_SUITE_P(
    Writers, ConsoleErase,
    testing::Values(
        DrawCase{.name = "text",
                 .draw = [](Vga&, Console& c) { for (char ch : std::string("p0000.pi\t\x88\x9F")) c.Put(static_cast<u8>(ch)); }},
        DrawCase{.name = "text on the last row, scrolled",
                 .draw = [](Vga&, Console& c) { for (char ch : std::string(31, '\n') + "Z\nY") c.Put(static_cast<u8>(ch)); }},
        DrawCase{.name = "a store to one plane at the screen's end",
                 .draw = [](Vga& v, Console&) { v.Out16(port::kSequencerIndex, 0x0402); v.Store8(38399, 0x80); }},
        DrawCase{.name = "word stores to all planes, apart",
                 .draw = [](Vga& v, Console&) {
                   // Index 2 with 0Fh opens all four planes to the stores.
                   v.Out16(port::kSequencerIndex, 0x0F02);
                   v.Store16(3, 0x1234);
                   v.Store16(30000, 0x00FF);
                 }},
        DrawCase{.name = "a run across the screen's end",
                 .draw = [](Vga& v, Console&) { v.Out16(port::kSequencerIndex, 0x0302); v.StoreRun(38397, kRun, 6); }},
        DrawCase{.name = "a run below the screen, then one at the top",
                 .draw = [](Vga& v, Console&) {
                   // The order matters: the far run comes first, so that a record of the drawn
                   // range that keeps just the latest or the lowest address would be caught out.
                   v.Out16(port::kSequencerIndex, 0x0F02);
                   v.StoreRun(50000, kRun, 6);
                   v.StoreRun(0, kRun, 2);
                 }},
        DrawCase{.name = "a run wrapping at 64 KB", .draw = [](Vga& v, Console&) { v.StoreRun(65533, kRun, 6); }},
        DrawCase{.name = "byte columns wrapping at 64 KB",
                 .draw = [](Vga& v, Console&) { v.StoreByteColumns(65534, kColumns, 3); }},
        DrawCase{.name = "byte columns in the middle",
                 .draw = [](Vga& v, Console&) { v.StoreByteColumns(20000, kColumns, 3); }},
        DrawCase{.name = "rows of two bytes down the screen's end",
                 .draw = [](Vga& v, Console&) { v.Out16(port::kSequencerIndex, 0x0902); v.StoreRows(38240, kRun, 2, 3, 80); }},
        DrawCase{.name = "rows of two bytes wrapping at 64 KB",
                 .draw = [](Vga& v, Console&) { v.StoreRows(65500, kRun, 2, 3, 80); }},
        DrawCase{.name = "a test's own bytes",
                 .draw = [](Vga& v, Console&) { std::memset(v.MutablePlane(2) + 1000, 0x3C, 50000); }}));

// A TAB's spaces after an erase blank their cells whatever is there: what another writer drew
// since the erase, or what the console wrote itself before a carriage return.
struct SpacesCase {
  const char* name;
  std::function<void(Vga&, Console&)> after_erase;
  std::string columns;  // what cells 0 to 9 of row 0 show: a character, or '#' for untouched bytes
};
void PrintTo(const SpacesCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSpaces : public ConsoleTest, public testing::WithParamInterface<SpacesCase> {};

TEST_P(ConsoleSpaces, BlankTheirCells) {
  Graphics();
  // Leaves a screen that the console knows to be blank, the state in which it might skip drawing
  // spaces.
  Write("old text\x1B[2J");
  GetParam().after_erase(vga, console);
  // From column 0 the TAB goes to column 8, so it blanks cells 0 to 7 and must leave 8 and 9
  // alone. Every case therefore has to leave the cursor at column 0.
  Write("\t");
  for (int column = 0; column < 10; ++column) {
    const char shown = GetParam().columns[static_cast<std::size_t>(column)];
    const std::vector<u8> want = shown == '#' ? std::vector<u8>(kCellBytes, 0xFF) : HalfGlyph(static_cast<u8>(shown));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(CellBits(p, 0, column), want) << "column " << column << " plane " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, ConsoleSpaces,
    testing::Values(
        SpacesCase{.name = "the test's own bytes",
                   .after_erase = [](Vga& v, Console&) { for (int p = 0; p < 4; ++p) std::memset(v.MutablePlane(p), 0xFF, 16 * kBytesPerLine); },
                   .columns = "        ##"},
        SpacesCase{.name = "stores through the window",
                   .after_erase =
                       [](Vga& v, Console&) {
                         // One full line of set bits, stored 16 times to fill text row 0. These
                         // stores go through the Vga's window, unlike the case above, which writes
                         // to the plane memory directly.
                         const std::vector<u8> ones(kBytesPerLine, 0xFF);
                         for (int y = 0; y < 16; ++y) v.StoreRun(static_cast<u16>(y * kBytesPerLine), ones.data(), ones.size());
                       },
                   .columns = "        ##"},
        SpacesCase{.name = "text before a carriage return",
                   .after_erase = [](Vga&, Console& c) { for (char ch : std::string("abcdefghij\r")) c.Put(static_cast<u8>(ch)); },
                   .columns = "        ij"}));

// A heading ends at the first control byte, but stays readable until the next clear starts a new
// one. The line end and the text after it must not add to it.
TEST_F(ConsoleTest, TheHeadingIsWhatFollowsAClearUpToTheFirstControlByte) {
  Graphics();
  Write("before\x1B[2J\x89\xE6.pi\tcomment");  // 画.pi, then the comment after the TAB
  EXPECT_EQ(console.Heading(), "\x89\xE6.pi");
  Write("\r\nmore text");
  EXPECT_EQ(console.Heading(), "\x89\xE6.pi");
  Write("\x1B[2Jnext.pi");
  EXPECT_EQ(console.Heading(), "next.pi");
}

// The character's left half goes to cell 1 and its right half to cell 2, so b lands in cell 3, not
// 2.
TEST_F(ConsoleTest, GraphicsDoubleByteCharacterTakesTwoCells) {
  Graphics();
  Write("a" + kKanji + "b");
  EXPECT_EQ(CellBits(0, 0, 1), FullGlyphHalf(kKanji, 0));
  EXPECT_EQ(CellBits(0, 0, 2), FullGlyphHalf(kKanji, 1));
  EXPECT_EQ(CellBits(3, 0, 1), Blank());
  EXPECT_EQ(CellBits(0, 0, 3), HalfGlyph('b'));
}

TEST_F(ConsoleTest, GraphicsDoubleByteCharacterDoesNotStraddleTheRightEdge) {
  Graphics();
  // The 79 letters fill columns 0 to 78. One cell is left, too few for the character, so it moves
  // to row 1 whole and column 79 stays blank.
  Write(std::string(79, 'a') + kKanji);
  EXPECT_EQ(CellBits(0, 0, 79), Blank());
  EXPECT_EQ(CellBits(0, 1, 0), FullGlyphHalf(kKanji, 0));
  EXPECT_EQ(CellBits(0, 1, 1), FullGlyphHalf(kKanji, 1));
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 2);
}

TEST_F(ConsoleTest, GraphicsScrollMovesEveryPlaneUpOneRowAndClearsTheLast) {
  Graphics();
  // Leaves the cursor on row 1, column 1. The 28 line feeds below take it to row 29, the last, and
  // the next one scrolls. A line feed keeps the column, which is why Z is looked for in column 1.
  Write("\r\nA");
  u8* plane3 = vga.MutablePlane(3);
  // The console never sets bits in plane 3 for its text, so this pattern shows that the scroll
  // moves that plane with the others.
  std::memset(plane3 + 29 * 16 * kBytesPerLine, 0x5A, 16 * kBytesPerLine);  // row 29 in plane 3
  std::memset(plane3 + 480 * kBytesPerLine, 0x77, kBytesPerLine);            // below the screen
  for (int i = 0; i < 28; ++i) Write("\n");
  EXPECT_EQ(CellBits(0, 1, 0), HalfGlyph('A'));  // no scroll yet: the cursor is on row 29
  Write("\nZ");
  EXPECT_EQ(CellBits(0, 0, 0), HalfGlyph('A'));
  EXPECT_EQ(CellBits(3, 28, 5), std::vector<u8>(kCellBytes, 0x5A));
  EXPECT_EQ(CellBits(3, 29, 5), Blank());
  EXPECT_EQ(CellBits(0, 29, 1), HalfGlyph('Z'));
  EXPECT_EQ(plane3[480 * kBytesPerLine], 0x77);
  EXPECT_EQ(console.Row(), 29);
}

TEST_F(ConsoleTest, TheGraphicsScreensKeptRowsScrollAndClearWithIt) {
  Graphics();
  Write("top" + kKanji);
  // 29 line ends take the cursor from row 0 to row 29 without a scroll; the next one moves every
  // kept row up.
  for (int row = 1; row < kGraphicsTextRows; ++row) Write("\r\n");
  Write("last");
  EXPECT_EQ(console.WrittenCell(0, 0).character, 't');  // not scrolled yet
  Write("\r\n");
  EXPECT_EQ(console.WrittenCell(0, 0).character, ' ');
  EXPECT_EQ(console.WrittenCell(kGraphicsTextRows - 2, 0).character, 'l');
  EXPECT_EQ(console.WrittenCell(kGraphicsTextRows - 1, 0).character, ' ');
  Write("\x1B[2J");
  // Counts cells that hold a character or are still marked as half of one. A blank with a stale
  // half mark would be wrong as well.
  int written = 0;
  for (int row = 0; row < kGraphicsTextRows; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      written += console.WrittenCell(row, column).character != ' ' || console.WrittenCell(row, column).half != TextCell::Half::kSingle;
  EXPECT_EQ(written, 0);
  Write(kKanji);
  EXPECT_EQ(console.WrittenCell(0, 0).half, TextCell::Half::kLead);
  EXPECT_EQ(console.WrittenCell(0, 1).half, TextCell::Half::kTrail);
  // The kanji's half mark must go with the mode set, even when the mode stays the same.
  Graphics();
  EXPECT_EQ(console.WrittenCell(0, 0).half, TextCell::Half::kSingle);
}

TEST_F(ConsoleTest, ARowThatWrappedGoesOnFromTheOneAbove) {
  Graphics();
  // Row 0 takes the 79 letters, row 1 the kanji and b. On row 2, c and 79 of the d's fill the 80
  // columns, so the last d stands alone on row 3.
  Write(std::string(79, 'a') + kKanji + "b\r\nc" + std::string(80, 'd'));
  EXPECT_FALSE(console.Continues(0));
  EXPECT_TRUE(console.Continues(1));   // the kanji did not fit at column 79
  EXPECT_FALSE(console.Continues(2));  // after a line end
  EXPECT_TRUE(console.Continues(3));   // the 80th d took the cursor on
}

TEST_F(ConsoleTest, TheEightiethCharacterOfTheLastRowScrolls) {
  Graphics();
  for (int i = 0; i < 29; ++i) Write("\n");
  // The scroll comes with the 80th character itself and doesn't wait for the next one: the full
  // row is already on row 28 and the cursor is at the start of a blank row 29.
  Write(std::string(80, 'q'));
  EXPECT_EQ(CellBits(0, 28, 79), HalfGlyph('q'));
  EXPECT_EQ(CellBits(0, 29, 0), Blank());
  EXPECT_EQ(console.Row(), 29);
  EXPECT_EQ(console.Column(), 0);
}

// Cursor movement and what the bytes leave in the text buffer.
struct TextCase {
  const char* name;
  std::string bytes;
  std::string row0;
  std::string row1;
  int row;
  int column;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ConsoleText : public ConsoleTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ConsoleText, LeavesTheRowsAndTheCursor) {
  Text();
  Write(GetParam().bytes);
  EXPECT_EQ(RowText(0), GetParam().row0);
  EXPECT_EQ(RowText(1), GetParam().row1);
  EXPECT_EQ(console.Row(), GetParam().row);
  EXPECT_EQ(console.Column(), GetParam().column);
  // The cursor is checked twice, in the console and in the Vga, because the two must not drift
  // apart.
  EXPECT_EQ(vga.TextCursorRow(), GetParam().row);
  EXPECT_EQ(vga.TextCursorColumn(), GetParam().column);
}

// The graphics screen keeps the same rows of text beside its pixels, for hosts that show text.
TEST_P(ConsoleText, TheGraphicsScreenKeepsTheSameRows) {
  Graphics();
  Write(GetParam().bytes);
  // Same as RowText, but from the console's kept cells. No case goes below row 1, so the different
  // number of rows in the two modes doesn't matter.
  const auto row_text = [&](int row) {
    std::string text;
    for (int column = 0; column < kTextColumns; ++column) text.push_back(static_cast<char>(console.WrittenCell(row, column).character));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row_text(0), GetParam().row0);
  EXPECT_EQ(row_text(1), GetParam().row1);
}

// In the TAB case b lands at 8, two TABs go from 9 to 16 and 24, and c leaves the cursor at 25. A
// control byte inside a sequence ends it and still acts, so q is on row 1. A lead byte is dropped
// before a carriage return or an escape, but shown with the byte after it when that is 7Fh.
// Literals such as "\x1B" "b" are split because a hex escape would take the b as a digit, and the
// case with a NUL gives its length to keep what follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleText,
    testing::Values(
        TextCase{"carriage_return", "abc\rX", "Xbc", "", 0, 1},
        TextCase{"line_feed_keeps_the_column", "ab\ncd", "ab", "  cd", 1, 4},
        TextCase{"backspace_moves_without_erasing", "abc\b", "abc", "", 0, 2},
        TextCase{"backspace_at_the_left_edge", "\b\bx", "x", "", 0, 1},
        TextCase{"tab_to_the_next_multiple_of_8", "a\tb\t\tc", "a       b               c", "", 0, 25},
        TextCase{"tab_at_a_stop", "12345678\tx", "12345678        x", "", 0, 17},
        TextCase{"wrap_at_column_80", std::string(80, 'w') + "x", std::string(80, 'w'), "x", 1, 1},
        TextCase{"erase_display_homes", "abc\r\ndef\x1B[2Jz", "z", "", 0, 1},
        TextCase{"other_sequences_are_ignored", "\x1B[1;31mA\x1B[HB\x1B[0J\x1B[?25lC", "ABC", "", 0, 3},
        TextCase{"lone_escape_is_dropped", "a\x1B" "b", "ab", "", 0, 2},
        TextCase{"broken_sequence_shows_the_rest", "\x1B[2\r\nq", "", "q", 1, 1},
        TextCase{"nul_and_bell_show_nothing", std::string("a\0\x07" "b", 4), "ab", "", 0, 2},
        TextCase{"other_controls_take_one_cell", "a\x01\x1A" "b", "a\x01\x1A" "b", "", 0, 4},
        TextCase{"lead_byte_before_a_control", "\x88\rx", "x", "", 0, 1},
        TextCase{"lead_byte_before_an_invalid_trail", "\x88\x7F" "b", "\x88\x7F" "b", "", 0, 3},
        TextCase{"lead_byte_before_escape", "\x88\x1B[2Jy", "y", "", 0, 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ConsoleTest, TextDoubleByteCharacterFillsALeadAndATrailCell) {
  Text();
  Write("a" + kKanji);
  EXPECT_EQ(vga.Cell(0, 0).half, TextCell::Half::kSingle);
  EXPECT_EQ(vga.Cell(0, 1).character, 0x88);
  EXPECT_EQ(vga.Cell(0, 1).half, TextCell::Half::kLead);
  EXPECT_EQ(vga.Cell(0, 2).character, 0x9F);
  EXPECT_EQ(vga.Cell(0, 2).half, TextCell::Half::kTrail);
  // Both modes write in the same colour: attribute 07h is light grey on black.
  EXPECT_EQ(vga.Cell(0, 1).attribute, 0x07);
  EXPECT_EQ(console.Column(), 3);
}

TEST_F(ConsoleTest, TextDoubleByteCharacterAtColumn79MovesToTheNextRow) {
  Text();
  Write(std::string(79, '-') + kKanji);
  EXPECT_EQ(vga.Cell(0, 79).character, ' ');
  EXPECT_EQ(vga.Cell(1, 0).half, TextCell::Half::kLead);
  EXPECT_EQ(vga.Cell(1, 1).half, TextCell::Half::kTrail);
}

TEST_F(ConsoleTest, OverwritingHalfADoubleByteCharacterBlanksTheOtherHalf) {
  Text();
  // The two characters fill cells 0 to 3. The x takes cell 0, which blanks cell 1; the kana then
  // takes cells 1 and 2, and the second character's trail in cell 3 must become a blank single
  // cell.
  Write(kKanji + kKanji + "\r" + "x" + "\x82\xA0");  // x over the first lead, a kana over trail+lead
  EXPECT_EQ(vga.Cell(0, 0).character, 'x');
  EXPECT_EQ(vga.Cell(0, 1).half, TextCell::Half::kLead);
  EXPECT_EQ(vga.Cell(0, 2).half, TextCell::Half::kTrail);
  EXPECT_EQ(vga.Cell(0, 3).character, ' ');
  EXPECT_EQ(vga.Cell(0, 3).half, TextCell::Half::kSingle);
}

TEST_F(ConsoleTest, TextScrollMovesTheCellsUp) {
  Text();
  Write("top\r\nsecond" + kKanji);
  // The cursor is on row 1, so 23 line ends bring it to row 24 and the 24th scrolls once. That
  // drops "top" and puts the second line on row 0, its half marks included.
  for (int i = 0; i < 24; ++i) Write("\r\n");
  Write("last");
  EXPECT_EQ(RowText(0), "second" + kKanji);
  EXPECT_EQ(vga.Cell(0, 6).half, TextCell::Half::kLead);
  EXPECT_EQ(RowText(23), "");
  EXPECT_EQ(RowText(24), "last");
  EXPECT_EQ(vga.TextCursorRow(), 24);
}

TEST_F(ConsoleTest, ModeSetHomesTheCursorAndForgetsAHalfCharacter) {
  Graphics();
  Write("abc\r\nd\x88");
  Text();
  // 41h is a valid trail byte, so if the 88h before the mode change were still waiting, the two
  // would join into one character and no A would show.
  Write("\x41");
  EXPECT_EQ(RowText(0), "A");
  EXPECT_EQ(vga.Cell(0, 0).half, TextCell::Half::kSingle);
}

TEST_F(ConsoleTest, ModeSetBehindItsBackStillStartsAtTheTop) {
  Graphics();
  Write(std::string(29, '\n') + "abc");
  // The console isn't told, and its cursor is still on row 29, which a screen of 25 rows doesn't
  // have. It must notice the new mode by itself at the next byte.
  vga.SetMode(mode::kText80x25);
  Write("x");
  EXPECT_EQ(RowText(0), "x");
  EXPECT_EQ(console.Row(), 0);
}

}  // namespace
}  // namespace orv::platform
