#include "display/line_output.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/palette.h"
#include "display/plane_bytes.h"
#include "display/scrolling.h"
#include "pi/input_buffer.h"
#include "pi/load_end.h"

namespace orv::display {
namespace {

using platform::Machine;
using platform::kBytesPerLine;
namespace param = pi::param;
namespace layout = pi::layout;

constexpr u8 kLeadMask = 7;  // ImageX mod 8

// What one flush needs of the ParamBlock, read once per call.
struct Grid {
  int width;
  int lead;
  int line_bytes;
};

Grid GridOf(const pi::WorkArea& wa) {
  const int width = wa.Word(param::kImageWidth);
  const int lead = wa.Word(param::kImageX) & kLeadMask;
  return {width, lead, (lead + width + 7) / 8};
}

void ScrollWhileLoading(Machine& pc, const pi::WorkArea& wa) {
  const i16 left = wa.SignedWord(param::kLinesLeft);
  const i16 lines = left < layout::kLinesPerFlush ? left : static_cast<i16>(layout::kLinesPerFlush);
  const u16 scroll = static_cast<u16>(wa.Word(param::kScrollLine) + lines);
  wa.SetWord(param::kScrollLine, scroll);
  WriteDisplayStart(pc, static_cast<u16>(scroll * kBytesPerLine));
}

// Lines 4 and 5 become the history of the next four lines.
void CopyBackHistory(const pi::WorkArea& wa, int width) {
  const std::size_t history = static_cast<std::size_t>(layout::kHistoryLines) * width;
  std::memcpy(wa.At(layout::kLineRing), wa.At(wa.Word(param::kRingEnd)) - history, history);
}

// Each byte column as four stores at one offset, one plane at a time. Untraced, the VGA does the
// whole line in one call, with the same planes and registers at the end; a traced one sees every
// port write, in order.
void PutDirect(Machine& pc, const PlaneRows& rows, int line_bytes, u16 vram) {
  if (!pc.vga.Tracing()) {
    pc.Activity();
    pc.vga.StoreByteColumns(vram, {rows.plane[0], rows.plane[1], rows.plane[2], rows.plane[3]},
                            static_cast<std::size_t>(line_bytes));
    return;
  }
  for (int g = 0; g < line_bytes; ++g) {
    const u16 at = static_cast<u16>(vram + g);
    for (unsigned p = 0; p < 4; ++p) {
      pc.Out16(platform::port::kSequencerIndex, MapMaskWord(1u << p));
      pc.vga.Store8(at, rows.plane[p][g]);
    }
  }
}

// Byte columns g to the end of the line into the PlaneCopy, four bytes each in plane order.
void InterleaveColumns(const PlaneRows& rows, int g, int line_bytes, u8* copy) {
#if defined(__SSE2__)
  // Sixteen columns at a time: planes 0 and 1 byte by byte, 2 and 3 likewise, then the two
  // pairs word by word give the columns' groups of four in order.
  constexpr int kColumns = 16;
  for (; g + kColumns <= line_bytes; g += kColumns) {
    const auto row = [&](int p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&rows.plane[p][g])); };
    const __m128i p0 = row(0), p1 = row(1), p2 = row(2), p3 = row(3);
    const __m128i low01 = _mm_unpacklo_epi8(p0, p1), high01 = _mm_unpackhi_epi8(p0, p1);
    const __m128i low23 = _mm_unpacklo_epi8(p2, p3), high23 = _mm_unpackhi_epi8(p2, p3);
    __m128i* out = reinterpret_cast<__m128i*>(copy + 4 * g);
    _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(low01, low23));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
  }
#endif
  for (; g < line_bytes; ++g)
    for (int p = 0; p < 4; ++p) copy[4 * g + p] = rows.plane[p][g];
}

// The whole line into the PlaneCopy, byte column after byte column in plane order, then its
// leftmost 80 byte columns to video memory a plane at a time.
void PutThroughPlaneCopy(Machine& pc, const PlaneRows& rows, int line_bytes, u8* copy, u16 vram) {
  InterleaveColumns(rows, 0, line_bytes, copy);
  const std::size_t visible = static_cast<std::size_t>(std::min(line_bytes, kBytesPerLine));
  for (unsigned p = 0; p < 4; ++p) {
    pc.Out16(platform::port::kSequencerIndex, MapMaskWord(1u << p));
    pc.vga.StoreRun(vram, rows.plane[p], visible);
  }
}

[[noreturn]] void EndLoad(Machine& pc, const pi::WorkArea& wa, int lines_output) {
  pc.LinesDrawn(lines_output);
  pi::CloseImageFile(pc, wa);
  pi::AbandonLoad(pc, pi::result::kOk);
}

}  // namespace

void WriteDisplayStart(Machine& pc, u16 offset) {
  pc.Cli();
  pc.Out8(platform::port::kCrtcIndex, platform::reg::kCrtcStartHigh);
  pc.Out8(platform::port::kCrtcData, static_cast<u8>(offset >> 8));
  pc.Out8(platform::port::kCrtcIndex, platform::reg::kCrtcStartLow);
  pc.Out8(platform::port::kCrtcData, static_cast<u8>(offset));
  pc.Sti();
}

void FlushLines(Machine& pc, const pi::WorkArea& wa) {
  u8 status = wa.Byte(param::kLoadStatus);
  if (wa.Word(param::kVramOffset) >= kScreenEndOffset) {
    status |= pi::load_status::kScreenFull;
    wa.SetByte(param::kLoadStatus, status);
  }
  const bool direct = wa.Word(param::kLoadFlags) & pi::load_flag::kDirectToVideo;
  if (!direct && (status & pi::load_status::kScreenFull)) ScrollWhileLoading(pc, wa);

  const Grid grid = GridOf(wa);
  CopyBackHistory(wa, grid.width);

  u8* plane_copy = nullptr;
  if (!direct && (status & pi::load_status::kPlaneCopy)) {
    const u16 segment = wa.Word(param::kPlaneSegment);
    plane_copy = pc.memory.At(segment, 0);
    wa.SetWord(param::kPlaneSegment, static_cast<u16>(segment + grid.line_bytes));
  }

  PlaneRows rows;
  const u8* line = wa.At(wa.Word(param::kRingRestart));
  u16 vram = wa.Word(param::kVramOffset);
  u16 lines_left = wa.Word(param::kLinesLeft);
  for (int i = 0; i < layout::kLinesPerFlush; ++i, line += grid.width) {
    ToPlanes(line, grid.width, grid.lead, grid.line_bytes, rows);
    if (plane_copy) {
      PutThroughPlaneCopy(pc, rows, grid.line_bytes, plane_copy, vram);
      plane_copy += 4 * grid.line_bytes;
    } else {
      PutDirect(pc, rows, grid.line_bytes, vram);
    }
    vram = static_cast<u16>(vram + kBytesPerLine);
    wa.SetWord(param::kVramOffset, vram);
    wa.SetWord(param::kLinesLeft, --lines_left);
    if (lines_left == 0) EndLoad(pc, wa, i + 1);
  }
  pc.LinesDrawn(layout::kLinesPerFlush);
}

const pi::ScreenOutput kScreenOutput = {&FlushLines, &SetPalette, &ResetDisplayStart};

}  // namespace orv::display
