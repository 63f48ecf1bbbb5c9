#include "front/column_refresh.h"

#include "display/line_output.h"
#include "display/scrolling.h"

namespace orv::front {
namespace {

using platform::kBytesPerLine;
using platform::kScreenHeight;

constexpr int kColumnBytes = 2;
constexpr int kPixelsPerByte = 8;
constexpr int kPlanes = 4;
constexpr u32 kParagraphBytes = 16;
constexpr u32 kPlaneCopyOffset = pi::layout::kPlaneCopy;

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
// next to it, at the left edge of the line below, so the column is copied byte by byte.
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

// RedrawColumn byte by byte, for a grid that begins on an odd byte. Like it, every byte outside
// the image's lines or byte grid is drawn as colour 0, the map mask is left at plane 3, and
// nothing outside the PlaneCopy in the WorkArea is read.
void CopyByteColumns(platform::Machine& pc, const ScrollWindow& w, const ColumnSource& source) {
  const auto wa = pi::LoadedWorkAreaOf(pc);
  if (!wa) return;
  const u32 line_bytes = (u32{wa->Word(pi::param::kSpan)} + kPixelsPerByte - 1) / kPixelsPerByte;
  const u32 line_length = kPlanes * line_bytes;
  const u32 work_bytes = u32{wa->Paragraphs()} * kParagraphBytes;
  const u32 copy_bytes = work_bytes > kPlaneCopyOffset ? work_bytes - kPlaneCopyOffset : 0;
  const u8* copy = pc.memory.At(pi::Loaded.PlaneCopyBase, 0);
  const i32 height = static_cast<u16>(w.ImageHeight);
  const int lines = height < kScreenHeight ? static_cast<int>(height) : kScreenHeight;
  for (int p = 0; p < kPlanes; ++p) {
    pc.Out16(platform::port::kSequencerIndex, display::MapMaskWord(1u << p));
    for (int r = 0; r < lines; ++r) {
      const i32 line = source.first_line + r;
      const u16 at = static_cast<u16>(source.offset + kBytesPerLine * r);
      for (int half = 0; half < kColumnBytes; ++half) {
        const i32 g = source.first_byte + half;
        const bool inside = line < height && g >= 0 && static_cast<u32>(g) < line_bytes;
        const u32 index = inside ? static_cast<u32>(line) * line_length + kPlanes * static_cast<u32>(g) + p : 0;
        const u8 byte = inside && index < copy_bytes ? copy[index] : u8{0};
        pc.vga.Store8(static_cast<u16>(at + half), byte);
      }
    }
  }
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
    CopyByteColumns(pc, window, source);
  }
}

}  // namespace orv::front
