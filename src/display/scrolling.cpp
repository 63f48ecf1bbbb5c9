#include "display/scrolling.h"

#include "display/line_output.h"
#include "pi/work_area.h"

namespace orv::display {
namespace {

using platform::Machine;
using platform::kBytesPerLine;

constexpr u16 kKeepDisplayStartAspect = 0x0102;  // aspect bytes 02h, 01h
constexpr u16 kClearedBytes = 64000;             // video-memory lines 0 to 799
constexpr int kColumnBytes = 2;                  // an image column is 16 pixels
constexpr int kGroupBytes = 4;                   // a byte column in the PlaneCopy: planes 0 to 3
constexpr u16 kMaxRedrawLines = platform::kScreenHeight;

}  // namespace

void SetDisplayStart(Machine& pc, i16 column, i16 row) {
  WriteDisplayStart(pc, static_cast<u16>(row * kBytesPerLine + column * kColumnBytes));
}

void ResetDisplayStart(Machine& pc, u16 aspect) {
  if (aspect == kKeepDisplayStartAspect) return;
  WriteDisplayStart(pc, 0);
}

// Reads nothing but the PlaneCopy that the last load wrote: bytes of the column beyond the
// image's last line or beyond its byte grid are drawn as colour 0.
void RedrawByteColumns(Machine& pc, i32 first_byte, u16 row, u16 video_offset) {
  const auto wa = pi::LoadedWorkAreaOf(pc);
  if (!wa) return;
  const bool kept = (wa->Byte(pi::param::kLoadStatus) & pi::load_status::kPlaneCopy) &&
                    !(wa->Word(pi::param::kLoadFlags) & pi::load_flag::kDirectToVideo);
  if (!kept) return;
  const i32 line_bytes = (i32{wa->Word(pi::param::kSpan)} + 7) / 8;
  const u32 height = wa->Word(pi::param::kImageHeight);
  const u32 lines = height < kMaxRedrawLines ? height : kMaxRedrawLines;
  const u8* copy = pc.memory.At(pi::DecoderOf(pc).PlaneCopyBase, 0);
  const u32 line_length = kGroupBytes * static_cast<u32>(line_bytes);
  for (unsigned p = 0; p < 4; ++p) {
    pc.Out16(platform::port::kSequencerIndex, MapMaskWord(1u << p));
    for (u32 r = 0; r < lines; ++r) {
      const u32 line = u32{row} + r;
      const u16 at = static_cast<u16>(video_offset + kBytesPerLine * r);
      for (i32 half = 0; half < kColumnBytes; ++half) {
        const i32 byte_column = first_byte + half;
        const bool inside = line < height && byte_column >= 0 && byte_column < line_bytes;
        const u8 byte = inside ? copy[line * line_length + kGroupBytes * static_cast<u32>(byte_column) + p] : u8{0};
        pc.vga.Store8(static_cast<u16>(at + half), byte);
      }
    }
  }
}

void RedrawColumn(Machine& pc, u16 column, u16 row, u16 video_offset) {
  RedrawByteColumns(pc, kColumnBytes * i32{column}, row, video_offset);
}

void ClearScreen(Machine& pc) {
  pc.Out16(platform::port::kSequencerIndex, MapMaskWord(0x0F));
  for (u32 at = 0; at < kClearedBytes; at += 2) pc.vga.Store16(static_cast<u16>(at), 0);
}

}  // namespace orv::display
