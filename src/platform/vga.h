#pragma once
// The VGA adapter as the program reaches it: its ports, the four planes behind the A000h window,
// and the text buffer of mode 03h. Hot paths are inline: the line output stores through here.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "platform/types.h"

namespace orv::platform {

namespace port {
inline constexpr u16 kAttribute = 0x3C0;      // attribute controller index / data
inline constexpr u16 kAttributeRead = 0x3C1;  // attribute controller data read
inline constexpr u16 kSequencerIndex = 0x3C4;
inline constexpr u16 kSequencerData = 0x3C5;
inline constexpr u16 kDacReadIndex = 0x3C7;
inline constexpr u16 kDacWriteIndex = 0x3C8;
inline constexpr u16 kDacData = 0x3C9;
inline constexpr u16 kCrtcIndex = 0x3D4;
inline constexpr u16 kCrtcData = 0x3D5;
inline constexpr u16 kInputStatus1 = 0x3DA;  // reading it resets the attribute flip-flop
}  // namespace port

namespace reg {
inline constexpr u8 kSeqMapMask = 0x02;
inline constexpr u8 kCrtcStartHigh = 0x0C;
inline constexpr u8 kCrtcStartLow = 0x0D;
inline constexpr u8 kCrtcCursorStart = 0x0A;
inline constexpr u8 kAttrPaletteSource = 0x20;  // index bit 5: the display owns the palette
}  // namespace reg

namespace mode {
inline constexpr u8 kText80x25 = 0x03;
inline constexpr u8 kGraphics640x480 = 0x12;
}  // namespace mode

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kPlaneBytes = 65536;
inline constexpr int kBytesPerLine = 80;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellHeight = 19;

#ifdef ORV_GUARDED_MEMORY
// In the guarded build each plane lies between inaccessible pages, so that a store or a read
// past either end of its 64 KB faults at once, whatever the sanitizer sees.
class GuardedPlane {
 public:
  GuardedPlane();
  ~GuardedPlane();
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;
  void assign(std::size_t, u8 value) { std::fill(begin(), end(), value); }
  u8& operator[](std::size_t i) { return data_[i]; }
  const u8& operator[](std::size_t i) const { return data_[i]; }
  u8* data() { return data_; }
  const u8* data() const { return data_; }
  u8* begin() { return data_; }
  u8* end() { return data_ + kPlaneBytes; }

 private:
  void* mapping_;
  u8* data_;
};
using PlaneStorage = GuardedPlane;
#else
using PlaneStorage = std::vector<u8>;
#endif

// One cell of the mode 03h text buffer. A Shift-JIS double-byte character takes two cells: the
// lead byte in the left one, the trail byte in the right one.
struct TextCell {
  u8 character = 0x20;
  u8 attribute = 0x07;
  enum class Half : u8 { kSingle, kLead, kTrail } half = Half::kSingle;
};

// Every port access, for tests that check the order of a register sequence.
struct PortEvent {
  enum class Kind : u8 { kOut8, kOut16, kIn8, kCli, kSti } kind;
  u16 port;
  u16 value;
  bool operator==(const PortEvent&) const = default;
};

class Vga {
 public:
  Vga();

  // BIOS mode set: the mode's default registers, planes cleared, display start 0.
  void SetMode(u8 mode);
  u8 Mode() const { return mode_; }

  void Out8(u16 port, u8 value);
  // Low byte to the port, high byte to port + 1. The map-mask write is the line output's most
  // frequent port access, so it has a path of its own.
  void Out16(u16 port, u16 value) {
    if (port == port::kSequencerIndex && static_cast<u8>(value) == reg::kSeqMapMask && !trace_) {
      sequencer_index_ = reg::kSeqMapMask;
      map_mask_ = static_cast<u8>(value >> 8) & 0x0F;
      return;
    }
    Out16Slow(port, value);
  }
  u8 In8(u16 port);

  // Stores into the A000h window reach the planes enabled in the map mask. Offsets wrap.
  void Store8(u16 offset, u8 value) {
    ++generation_;
    // A flag, not the extent: the column redraw stores byte by byte, and a store of a byte may
    // alias the extent's members, which would then be read back at every store.
    stored_bytes_ = true;
    // One plane at a time is how the line output stores: that case goes without a loop.
    const unsigned mask = map_mask_;
    if (mask != 0 && (mask & (mask - 1)) == 0) {
      planes_[std::countr_zero(mask)][offset] = value;
      return;
    }
    for (int p = 0; p < 4; ++p)
      if (mask & (1u << p)) planes_[p][offset] = value;
  }
  void Store16(u16 offset, u16 value) {
    Store8(offset, static_cast<u8>(value));
    Store8(static_cast<u16>(offset + 1), static_cast<u8>(value >> 8));
  }
  // A run of bytes, as a string move into video memory would store them.
  void StoreRun(u16 offset, const u8* bytes, std::size_t count);
  // `rows` runs of `width` bytes, each `stride` bytes after the last (offsets wrap): the stores
  // of Store8 byte after byte, row after row, with the same planes and generation, in one call.
  void StoreRows(u16 offset, const u8* bytes, std::size_t width, std::size_t rows, std::size_t stride);
  // Byte columns g = 0 to count - 1 of four plane rows, column g at offset + g: the same planes,
  // map mask and generation as the map-mask words 0102h, 0202h, 0402h, 0802h to port 3C4h, each
  // followed by a Store8 of that plane's byte, column after column. Each plane's bytes go in one
  // move, as the stores of one column never touch another column's bytes (count at most 64 KB).
  // Not for a traced VGA: its trace would miss the port writes.
  void StoreByteColumns(u16 offset, const std::array<const u8*, 4>& rows, std::size_t count);
  bool Tracing() const { return trace_ != nullptr; }
  // One colour as the palette load sets it, in one call: the registers, the attribute flip-flop,
  // the DAC write index and the generation as after a read of 3DAh, `index` twice to 3C0h, a
  // read of 3DAh, 20h to 3C0h, `index` to 3C8h and the three DAC values to 3C9h. Not for a
  // traced VGA: its trace would miss the port accesses.
  void LoadColour(u8 index, const std::array<u8, 3>& dac);

  u8 MapMask() const { return map_mask_; }
  u16 StartAddress() const { return static_cast<u16>(crtc_[reg::kCrtcStartHigh] << 8 | crtc_[reg::kCrtcStartLow]); }
  u8 Crtc(u8 index) const { return crtc_[index]; }
  u8 PaletteRegister(int i) const {
    const std::size_t index = static_cast<std::size_t>(i & 0x1F);
    return index < attribute_.size() ? attribute_[index] : 0;
  }
  std::array<u8, 3> Dac(int entry) const { return dac_[entry & 0xFF]; }
  bool AttributeFlipFlopIsData() const { return flip_flop_data_; }
  // The screen is blank while the attribute index has its palette-source bit clear.
  bool Blanked() const { return !(attribute_index_ & reg::kAttrPaletteSource); }

  const u8* Plane(int p) const { return planes_[p].data(); }
  // For tests: the whole plane counts as drawn.
  u8* MutablePlane(int p) {
    MarkDrawn(0, kPlaneBytes);
    ++generation_;
    return planes_[p].data();
  }
  // The four planes for a writer that stores into bytes `from` to `to` - 1 of them directly (the
  // console's glyphs and its scrolling): those bytes count as drawn from now on.
  std::array<u8*, 4> PlanesToDraw(u32 from, u32 to) {
    MarkDrawn(from, to);
    return {planes_[0].data(), planes_[1].data(), planes_[2].data(), planes_[3].data()};
  }
  // Bytes `from` to `to` - 1 of all four planes to zero, as the console's erase does; only what
  // was drawn since the planes were last clear is written.
  void ClearPlanes(u32 from, u32 to);

  TextCell& Cell(int row, int column) { return text_[row * kTextColumns + column]; }
  const TextCell& Cell(int row, int column) const { return text_[row * kTextColumns + column]; }
  // A trail cell that follows its lead cell: the two show one full-width character.
  bool IsRightHalf(int row, int column) const;
  void SetTextCursor(int row, int column) { cursor_row_ = row; cursor_column_ = column; }
  int TextCursorRow() const { return cursor_row_; }
  int TextCursorColumn() const { return cursor_column_; }

  // The 640x480 picture the monitor shows, 8-bit RGB, row after row.
  void Render(u8* rgb) const;
  std::vector<u8> Render() const;

  // What colour number 0-15 shows as now, 8-bit RGB: through its palette register and the DAC.
  std::array<u8, 3> Colour(u8 colour_number) const;

  // Changes whenever anything that the screen shows may have changed; hosts present on change.
  u32 Generation() const { return generation_; }
  void Touch() { ++generation_; }

  // Tests may record every port access.
  void Trace(std::vector<PortEvent>* events) { trace_ = events; }
  void Record(PortEvent e) { if (trace_) trace_->push_back(e); }

 private:
  void Out16Slow(u16 port, u16 value);
  void RenderGraphics(u8* rgb) const;
  void RenderText(u8* rgb) const;
  void MarkDrawn(u32 from, u32 to) {
    drawn_from_ = std::min(drawn_from_, from);
    drawn_to_ = std::max(drawn_to_, to);
  }
  // Where a run of `count` bytes from `offset` lands, wrapping at 64 KB.
  void MarkRun(u16 offset, std::size_t count) {
    if (offset + count <= kPlaneBytes) MarkDrawn(offset, static_cast<u32>(offset + count));
    else MarkDrawn(0, kPlaneBytes);
  }

  u8 mode_ = mode::kText80x25;
  bool stored_bytes_ = false;  // a byte was stored somewhere: all 64 KB count as drawn
  std::array<PlaneStorage, 4> planes_;
  // Every byte of every plane outside drawn_from_ to drawn_to_ - 1 is zero, unless a byte store
  // may have put one anywhere (stored_bytes_): a screen that shows a tiny picture is cleared in a
  // few hundred bytes rather than 150 KB.
  u32 drawn_from_ = kPlaneBytes;
  u32 drawn_to_ = 0;
  u8 map_mask_ = 0x0F;
  u8 sequencer_index_ = 0;
  u8 crtc_index_ = 0;
  std::array<u8, 0x19> crtc_{};
  bool flip_flop_data_ = false;
  u8 attribute_index_ = reg::kAttrPaletteSource;
  std::array<u8, 0x15> attribute_{};
  u8 dac_write_index_ = 0;
  u8 dac_read_index_ = 0;
  int dac_component_ = 0;
  int dac_read_component_ = 0;
  std::array<std::array<u8, 3>, 256> dac_{};
  std::array<TextCell, kTextColumns * kTextRows> text_{};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  u32 generation_ = 0;
  std::vector<PortEvent>* trace_ = nullptr;
};

}  // namespace orv::platform
