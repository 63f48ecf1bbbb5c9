#include "front/column_refresh.h"

#include "display/scrolling.h"

namespace orv::front {
namespace {

using platform::kBytesPerLine;

constexpr int kColumnBytes = 2;
constexpr i16 kLastScreenColumn = 39;  // the screen shows display columns column to column + 39

// The video byte at which the image's byte grid begins within its video-memory lines.
int GridStartByte(const ScrollWindow& w) { return static_cast<u16>(w.ImageX) >> 3; }

// Where column k comes from and where it goes.
//
// The line output puts byte column g of image line L at video offset
//   b0 + g + 80 * (ImageY + L),   b0 = ImageX div 8,
// and a line longer than the bytes left in its video-memory line runs on into the next one.
// So read video memory as lines of 160 bytes that overlap by 80: byte v of line m is at offset
// 80 * m + v, and image line L, byte g belongs at v = b0 + g of line m = ImageY + L. With the
// display start at row * 80 + 2 * column, screen line n shows v = 2 * column to 2 * column + 79
// of line row + n, and every video byte on the screen is shown as exactly one such (m, v). The
// screen shows the image's own pixels while every video byte holds the image byte that its
// (m, v) names. A sideways step changes the (m, v) of one 16-pixel column only: k = column + 39
// after a step right, k = column after a step left, that is v = 2k and 2k + 1 of every line on
// the screen. Column k is therefore drawn
//   at offset(k) = 80 * top + 2k,
//   from image line top - ImageY on and from image bytes 2k - b0 and 2k - b0 + 1,
// where top is the display row, or ImageY while the image begins lower down the screen. For an
// image at (0, 0) this is RedrawColumn(k, row, row * 80 + k * 2).
//
// RedrawColumn moves whole image columns, byte columns 2c and 2c + 1. When b0 is even the
// source is image column k - b0 / 2. When b0 is odd the screen column holds the second half of
// one image column and the first half of the next; moving whole columns would put a wrong byte
// next to it, at the left edge of the line below, so the column is drawn from its own two byte
// columns instead.
struct ColumnSource {
  int first_line;    // image line drawn at offset, never negative
  u16 offset;        // video offset of the column's top
  int first_byte;    // image byte column drawn at offset
};

ColumnSource SourceOf(const ScrollWindow& w, i16 k, i16 row) {
  const i16 top = row < w.ImageY ? w.ImageY : row;
  return {top - w.ImageY, static_cast<u16>(top * kBytesPerLine + k * kColumnBytes),
          k * kColumnBytes - GridStartByte(w)};
}

}  // namespace

void RefreshColumn(platform::Machine& pc, const ScrollWindow& window, i16 k, i16 row) {
  if (!window.sideways) return;  // no PlaneCopy to draw from
  const ColumnSource source = SourceOf(window, k, row);
  if (GridStartByte(window) % kColumnBytes == 0) {
    // A column left of the image wraps to a column far beyond its grid, which is drawn as 0.
    const u16 column = static_cast<u16>(source.first_byte / kColumnBytes);
    display::RedrawColumn(pc, column, static_cast<u16>(source.first_line), source.offset);
  } else {
    display::RedrawByteColumns(pc, source.first_byte, static_cast<u16>(source.first_line), source.offset);
  }
}

// The steps bring columns 40 to ScrollLimitX + 39 into view, each drawn from its own source,
// all from the same first line, at offsets and from byte columns that go up by two a column:
// one span of byte columns. Whether the grid starts on an odd byte does not matter here: both
// ways a byte left of the grid is drawn as 0.
void PassToRightEdge(platform::Machine& pc, const ScrollWindow& window, i16 row) {
  if (!window.sideways || window.ScrollLimitX <= 0) return;
  display::SetDisplayStart(pc, window.ScrollLimitX, row);
  const ColumnSource first = SourceOf(window, static_cast<i16>(1 + kLastScreenColumn), row);
  display::RedrawByteColumnSpan(pc, first.first_byte, static_cast<u32>(window.ScrollLimitX),
                                static_cast<u16>(first.first_line), first.offset);
}

}  // namespace orv::front
