#include "front/scroll_window.h"

#include "display/line_output.h"
#include "display/scrolling.h"

namespace orv::front {
namespace {

using platform::kBytesPerLine;
using platform::kScreenHeight;
using platform::kScreenWidth;

constexpr int kColumnPixels = 16;
constexpr int kColumnBytes = 2;
constexpr int kPixelsPerByte = 8;
constexpr int kPlanes = 4;
constexpr u32 kPlaneCopyOffset = pi::layout::kPlaneCopy;

i16 Wrap16(int value) { return static_cast<i16>(static_cast<u16>(value)); }
i16 NotBelowZero(i16 value) { return value < 0 ? i16{0} : value; }

// The video byte at which the image's byte grid begins within its video-memory lines.
int GridStartByte(const ScrollWindow& w) { return static_cast<u16>(w.ImageX) >> 3; }

// The line output puts byte column g of image line L at video offset
//   b0 + g + 80 * (ImageY + L),   b0 = ImageX div 8,
// and a line longer than the bytes left in its video line runs on into the next one. Read the
// video memory as lines of 160 bytes that overlap by 80: byte v of line m is at 80 * m + v, and
// image line L, byte g lies at v = b0 + g of line m = ImageY + L. With the display start at
// row * 80 + 2 * column, screen line n shows v = 2 * column to 2 * column + 79 of line row + n,
// so each video byte is shown as exactly one (m, v). The screen shows the image's own pixels as
// long as every video byte holds the image byte that its (m, v) names; a step changes that for
// one 16-pixel column only, k = column + 39 after a step right, k = column after a step left,
// which is v = 2k and 2k + 1 of every line on the screen. So column k is drawn
//   at offset(k) = 80 * top + 2k, from image line top - ImageY on, and from image bytes 2k - b0,
// where top is the display row, or ImageY when the image begins lower down the screen. For an
// image at (0, 0) that is RedrawColumn(k, row, row * 80 + k * 2). When b0 is even the source is
// the image column k - b0 / 2; when it is odd, the screen column straddles two image columns
// and is copied byte by byte.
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

// The byte-wise form of RedrawColumn, for a grid that begins on an odd byte. Like it, every
// byte outside the image's lines or byte grid is drawn as colour 0, and nothing outside the
// PlaneCopy is read.
void CopyByteColumns(platform::Machine& pc, const ScrollWindow& w, const ColumnSource& source) {
  const auto wa = pi::LoadedWorkAreaOf(pc);
  if (!wa) return;
  const u32 line_bytes = (u32{wa->Word(pi::param::kSpan)} + kPixelsPerByte - 1) / kPixelsPerByte;
  const u32 line_length = kPlanes * line_bytes;
  const u32 work_bytes = u32{wa->Paragraphs()} * 16;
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

ScrollWindow ReadScrollWindow(const pi::WorkArea& wa) {
  ScrollWindow w;
  w.ImageX = wa.SignedWord(pi::param::kImageX);
  w.ImageY = wa.SignedWord(pi::param::kImageY);
  w.ImageWidth = wa.SignedWord(pi::param::kImageWidth);
  w.ImageHeight = wa.SignedWord(pi::param::kImageHeight);
  w.ScrollLimitY = NotBelowZero(Wrap16(w.ImageHeight + w.ImageY - kScreenHeight));
  w.ScrollLimitX = NotBelowZero(static_cast<i16>(Wrap16(w.ImageWidth + w.ImageX - kScreenWidth) / kColumnPixels));
  w.sideways = (wa.Byte(pi::param::kLoadStatus) & pi::load_status::kPlaneCopy) &&
               !(wa.Word(pi::param::kLoadFlags) & pi::load_flag::kDirectToVideo);
  return w;
}

void RefreshColumn(platform::Machine& pc, const ScrollWindow& window, i16 k, i16 row) {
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
