#include "display/scrolling.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "display/line_output.h"
#include "display/plane_bytes.h"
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
constexpr u32 kMaxSpanPairs = 4096;

}  // namespace

void SetDisplayStart(Machine& pc, i16 column, i16 row) {
  WriteDisplayStart(pc, static_cast<u16>(row * kBytesPerLine + column * kColumnBytes));
}

void ResetDisplayStart(Machine& pc, u16 aspect) {
  if (aspect == kKeepDisplayStartAspect) return;
  WriteDisplayStart(pc, 0);
}

// The last load's PlaneCopy as a redraw reads it: bytes beyond the image's last line or beyond
// its byte grid are colour 0.
class PlaneCopySource {
 public:
  static std::optional<PlaneCopySource> Of(Machine& pc) {
    const auto wa = pi::LoadedWorkAreaOf(pc);
    if (!wa) return std::nullopt;
    const bool kept = (wa->Byte(pi::param::kLoadStatus) & pi::load_status::kPlaneCopy) &&
                      !(wa->Word(pi::param::kLoadFlags) & pi::load_flag::kDirectToVideo);
    if (!kept) return std::nullopt;
    return PlaneCopySource(pc.memory.At(pi::DecoderOf(pc).PlaneCopyBase, 0), (i32{wa->Word(pi::param::kSpan)} + 7) / 8,
                           wa->Word(pi::param::kImageHeight));
  }
  // How many lines a column redraw draws.
  u32 Lines() const { return height_ < kMaxRedrawLines ? height_ : kMaxRedrawLines; }
  u8 Byte(u32 line, i32 byte_column, unsigned plane) const {
    const bool inside = line < height_ && byte_column >= 0 && byte_column < line_bytes_;
    return inside ? copy_[line * line_length_ + kGroupBytes * static_cast<u32>(byte_column) + plane] : u8{0};
  }
  // `count` bytes of each plane from byte column `first` of `line` on, into rows[0] to rows[3].
  void Row(u32 line, i32 first, u32 count, u8* const rows[4]) const {
    const i32 end = first + static_cast<i32>(count);
    const i32 lo = line < height_ ? std::clamp(first, i32{0}, line_bytes_) : line_bytes_;
    const i32 hi = line < height_ ? std::clamp(end, lo, line_bytes_) : line_bytes_;
    const std::size_t before = static_cast<std::size_t>(std::clamp(lo, first, end) - first);
    const std::size_t inside = static_cast<std::size_t>(std::max(hi - lo, i32{0}));
    for (int p = 0; p < 4; ++p) {
      std::memset(rows[p], 0, before);
      std::memset(rows[p] + before + inside, 0, count - before - inside);
    }
    if (inside == 0) return;
    u8* const at[4] = {rows[0] + before, rows[1] + before, rows[2] + before, rows[3] + before};
    FromPlaneGroups(copy_ + line * line_length_ + kGroupBytes * static_cast<u32>(lo), inside, at);
  }

 private:
  PlaneCopySource(const u8* copy, i32 line_bytes, u32 height)
      : copy_(copy), line_bytes_(line_bytes), line_length_(kGroupBytes * static_cast<u32>(line_bytes)), height_(height) {}
  const u8* copy_;
  i32 line_bytes_;
  u32 line_length_;
  u32 height_;
};

// Reads nothing but the PlaneCopy that the last load wrote.
void RedrawByteColumns(Machine& pc, i32 first_byte, u16 row, u16 video_offset) {
  const auto source = PlaneCopySource::Of(pc);
  if (!source) return;
  const u32 lines = source->Lines();
  std::array<u8, kColumnBytes * kMaxRedrawLines> bytes;
  for (unsigned p = 0; p < 4; ++p) {
    pc.Out16(platform::port::kSequencerIndex, MapMaskWord(1u << p));
    for (u32 r = 0; r < lines; ++r)
      for (i32 half = 0; half < kColumnBytes; ++half)
        bytes[kColumnBytes * r + static_cast<u32>(half)] = source->Byte(u32{row} + r, first_byte + half, p);
    // The plane's two bytes of every line, as byte stores one after the other would leave them.
    pc.vga.StoreRows(video_offset, bytes.data(), kColumnBytes, lines, kBytesPerLine);
  }
}

// Byte j of line r goes to video_offset + j + 80 r, so it lands where byte j + 80 of line r - 1
// lands too, and that pair is drawn later: of each line below the first, only the last 80 bytes
// of the span stay. Nothing else meets while the span and its lines stay short of 64 KB, which
// the widest view's pass (2 x 2,087 bytes, 480 lines) does; a wider span, and a traced VGA that
// must see every port write, go pair by pair.
void RedrawByteColumnSpan(Machine& pc, i32 first_byte, u32 pairs, u16 row, u16 video_offset) {
  if (pairs > kMaxSpanPairs || pc.vga.Tracing()) {
    for (u32 i = 0; i < pairs; ++i)
      RedrawByteColumns(pc, first_byte + kColumnBytes * static_cast<i32>(i), row,
                        static_cast<u16>(video_offset + kColumnBytes * i));
    return;
  }
  if (pairs == 0) return;
  const auto source = PlaneCopySource::Of(pc);
  if (!source) return;
  const u32 width = kColumnBytes * pairs;
  const u32 kept_below = std::min<u32>(width, kBytesPerLine);
  alignas(16) std::array<std::array<u8, kColumnBytes * kMaxSpanPairs>, 4> bytes;
  u8* const rows[4] = {bytes[0].data(), bytes[1].data(), bytes[2].data(), bytes[3].data()};
  for (u32 r = 0; r < source->Lines(); ++r) {
    const u32 from = r == 0 ? 0 : width - kept_below;
    source->Row(u32{row} + r, first_byte + static_cast<i32>(from), width - from, rows);
    // The four planes as the map-mask writes for planes 0 to 3 and a run each would leave them.
    pc.Activity();
    pc.vga.StoreByteColumns(static_cast<u16>(video_offset + kBytesPerLine * r + from),
                            {rows[0], rows[1], rows[2], rows[3]}, width - from);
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
