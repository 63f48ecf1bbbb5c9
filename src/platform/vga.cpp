/*
 * Models a VGA's registers, four bit planes and text cells, and paints them as an RGB image. Port
 * writes change the register state that In8 reads back, and the Store methods copy bytes into the
 * planes, two of them only where map_mask_ selects. Both raise generation_; stores also widen the
 * drawn range, which lets ClearPlanes zero only bytes that may be set. Rendering changes no state:
 * it takes each colour number through the attribute registers to a DAC entry and paints planes or
 * cells according to mode_. SetMode resets the picture state, and the constructor ends with it.
 */
#include "platform/vga.h"

#include "platform/font.h"

#ifdef ORV_GUARDED_MEMORY
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#endif

namespace orv::platform {
namespace {

// BIOS palette registers of modes 03h and 12h: the sixteen EGA colours.
constexpr std::array<u8, 16> kBiosPaletteRegisters = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// DAC entries 0-63 as the BIOS loads them: the 64 EGA colours, each component built from a high
// bit (42) and a low bit (21): red from bits 2 and 5, green from 1 and 4, blue from 0 and 3.
u8 EgaComponent(int entry, int high_bit, int low_bit) {
  // The result lies in 0 to 63, the DAC's six-bit range. Entry 14h has bits 2 and 4 set, so red is
  // 42, green 21 and blue 0: brown.
  return static_cast<u8>(42 * ((entry >> high_bit) & 1) + 21 * ((entry >> low_bit) & 1));
}

constexpr u8 kAttributeIndexMask = 0x1F;
constexpr u8 kPaletteRegisterBits = 0x3F;
constexpr u8 kAttrColourSelect = 0x14;
constexpr u8 kColourSelectHighBits = 0x0C;

// Repeating the top two bits at the bottom stretches the range to its full width: 63 becomes 255,
// 42 becomes 170, and 0 stays 0. A plain shift would end at 252.
u8 SixToEight(u8 v) { return static_cast<u8>((v << 2) | (v >> 4)); }

}  // namespace

#ifdef ORV_GUARDED_MEMORY
namespace {
std::size_t PageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
std::size_t PlaneMappingBytes() { return kPlaneBytes + 2 * PageBytes(); }
}  // namespace

// 64 KB is a whole number of pages, so the plane starts right after one guard page and ends
// right at the other.
GuardedPlane::GuardedPlane() {
  // The whole mapping starts inaccessible and only the middle is opened below, so a page on either
  // side keeps faulting.
  mapping_ = mmap(nullptr, PlaneMappingBytes(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<u8*>(mapping_) + PageBytes();
  if (mprotect(data_, kPlaneBytes, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
}
GuardedPlane::~GuardedPlane() { munmap(mapping_, PlaneMappingBytes()); }
#endif

Vga::Vga() {
  // The planes need their storage before SetMode, whose clearing writes through plane.data().
  for (auto& plane : planes_) plane.assign(kPlaneBytes, 0);
  SetMode(mode::kText80x25);
}

void Vga::SetMode(u8 mode) {
  mode_ = mode;
  // This must cover the whole plane, since a later ClearPlanes skips what lies outside the drawn
  // range.
  ClearPlanes(0, kPlaneBytes);
  map_mask_ = 0x0F;
  crtc_.fill(0);
  flip_flop_data_ = false;
  attribute_index_ = reg::kAttrPaletteSource;
  attribute_.fill(0);
  for (int i = 0; i < 16; ++i) attribute_[i] = kBiosPaletteRegisters[i];
  for (int e = 0; e < 256; ++e)
    dac_[e] = e < 64 ? std::array<u8, 3>{EgaComponent(e, 2, 5), EgaComponent(e, 1, 4), EgaComponent(e, 0, 3)}
                     : std::array<u8, 3>{0, 0, 0};
  dac_write_index_ = dac_read_index_ = 0;
  dac_component_ = dac_read_component_ = 0;
  text_.fill(TextCell{});
  cursor_row_ = cursor_column_ = 0;
  ++generation_;
}

void Vga::Out8(u16 port_number, u8 value) {
  // The event is recorded before the port is looked at, so writes to ports with no case below are
  // traced and counted too.
  Record({PortEvent::Kind::kOut8, port_number, value});
  ++generation_;
  switch (port_number) {
    case port::kAttribute:
      if (!flip_flop_data_) {
        attribute_index_ = value;
      } else {
        // The index is kept whole in attribute_index_ and masked only here, so a read of the port
        // gives back its upper bits. Indexes past the register array are dropped, but the
        // flip-flop still turns.
        const u8 index = attribute_index_ & kAttributeIndexMask;
        if (index < attribute_.size()) attribute_[index] = value;
      }
      flip_flop_data_ = !flip_flop_data_;
      break;
    case port::kSequencerIndex: sequencer_index_ = value; break;
    case port::kSequencerData:
      if (sequencer_index_ == reg::kSeqMapMask) map_mask_ = value & 0x0F;
      break;
    case port::kDacReadIndex: dac_read_index_ = value; dac_read_component_ = 0; break;
    case port::kDacWriteIndex: dac_write_index_ = value; dac_component_ = 0; break;
    case port::kDacData:
      dac_[dac_write_index_][dac_component_] = value & 0x3F;
      // After the third component the index moves on, so a run of entries needs its index only
      // once: index 5 followed by six bytes fills entries 5 and 6.
      if (++dac_component_ == 3) { dac_component_ = 0; ++dac_write_index_; }
      break;
    case port::kCrtcIndex: crtc_index_ = value; break;
    case port::kCrtcData:
      if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
      break;
    default: break;
  }
}

// Does in one step what a series of Out8 calls would: register index, its value, the palette
// source index, the DAC index and three components, seven writes in all. Starting from a reset
// flip-flop, three attribute writes leave it waiting for data, hence the true. No event is
// recorded.
void Vga::LoadColour(u8 index, const std::array<u8, 3>& dac) {
  const u8 attribute = index & kAttributeIndexMask;
  if (attribute < attribute_.size()) attribute_[attribute] = index;
  attribute_index_ = reg::kAttrPaletteSource;
  flip_flop_data_ = true;
  for (int c = 0; c < 3; ++c) dac_[index][c] = dac[c] & 0x3F;
  dac_write_index_ = static_cast<u8>(index + 1);
  dac_component_ = 0;
  generation_ += 7;  // the port writes
}

void Vga::Out16Slow(u16 port_number, u16 value) {
  Record({PortEvent::Kind::kOut16, port_number, value});
  // A word write is the index to the port and the data to the next one, as the bus splits it.
  auto* trace = trace_;
  // With the trace detached, the two byte writes add no events of their own beside the word just
  // recorded. A value of 0802h sends 02h to the port and 08h to the next one.
  trace_ = nullptr;
  Out8(port_number, static_cast<u8>(value));
  Out8(static_cast<u16>(port_number + 1), static_cast<u8>(value >> 8));
  trace_ = trace;
}

u8 Vga::In8(u16 port_number) {
  u8 value = 0xFF;
  switch (port_number) {
    // Reading the status resets the flip-flop, so the next attribute write is taken as an index
    // whatever came before.
    case port::kInputStatus1: flip_flop_data_ = false; value = 0; break;
    case port::kAttribute: value = attribute_index_; break;
    case port::kAttributeRead: {
      const u8 index = attribute_index_ & kAttributeIndexMask;
      value = index < attribute_.size() ? attribute_[index] : 0;
      break;
    }
    case port::kSequencerData: value = sequencer_index_ == reg::kSeqMapMask ? map_mask_ : 0; break;
    case port::kDacData:
      // Reads step through their own index and component, so they do not disturb a palette load in
      // progress.
      value = dac_[dac_read_index_][dac_read_component_];
      if (++dac_read_component_ == 3) { dac_read_component_ = 0; ++dac_read_index_; }
      break;
    case port::kCrtcData: value = crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0; break;
    default: break;
  }
  Record({PortEvent::Kind::kIn8, port_number, value});
  return value;
}

void Vga::ClearPlanes(u32 from, u32 to) {
  // With this flag set the drawn range cannot be relied on, so it is widened to the whole plane
  // before it limits the clearing.
  if (stored_bytes_) {
    MarkDrawn(0, kPlaneBytes);
    stored_bytes_ = false;
  }
  // Both ranges exclude their end. With 100 to 500 drawn, clearing 0 to 200 zeroes 100 to 199 and
  // leaves 200 to 500 as drawn; clearing 200 to 300 moves neither end, as one range cannot
  // describe a hole.
  const u32 start = std::max(from, drawn_from_), end = std::min(to, drawn_to_);
  if (start < end)
    for (auto& plane : planes_) std::memset(plane.data() + start, 0, end - start);
  // What was drawn on either side of the cleared bytes may still be there.
  if (drawn_from_ >= from && drawn_to_ <= to) {
    // This is the empty range: start above end, so that the next clearing finds nothing to do.
    drawn_from_ = kPlaneBytes;
    drawn_to_ = 0;
  } else if (drawn_from_ >= from && drawn_from_ < to) {
    drawn_from_ = to;
  } else if (drawn_to_ > from && drawn_to_ <= to) {
    drawn_to_ = from;
  }
}

void Vga::StoreRun(u16 offset, const u8* bytes, std::size_t count) {
  ++generation_;
  if (map_mask_ != 0) MarkRun(offset, count);
  for (int p = 0; p < 4; ++p) {
    if (!(map_mask_ & (1u << p))) continue;
    u8* plane = planes_[p].data();
    std::size_t done = 0;
    u16 at = offset;
    while (done < count) {
      // A run wraps at the end of the plane, as 16-bit offsets do: ten bytes at FFFAh put six at
      // the end and four at 0.
      const std::size_t n = std::min<std::size_t>(count - done, kPlaneBytes - at);
      std::memcpy(plane + at, bytes + done, n);
      done += n;
      at = static_cast<u16>(at + n);
    }
  }
}

void Vga::StoreRows(u16 offset, const u8* bytes, std::size_t width, std::size_t rows, std::size_t stride) {
  // Zero rows must leave here, or rows - 1 below would wrap to a huge count. The generation still
  // advances by the bytes offered, even when the mask selects no plane.
  if (map_mask_ == 0 || width == 0 || rows == 0) {
    generation_ += static_cast<u32>(width * rows);
    return;
  }
  // The marked run includes the gaps between rows: 16 rows of 2 bytes at a stride of 80 mark 15 *
  // 80 + 2 = 1202 bytes.
  MarkRun(offset, (rows - 1) * stride + width);
  for (int p = 0; p < 4; ++p) {
    if (!(map_mask_ & (1u << p))) continue;
    u8* plane = planes_[p].data();
    for (std::size_t r = 0; r < rows; ++r) {
      // The source rows are packed width bytes apart, the plane's rows stride apart. Both casts to
      // u16 wrap the address, so a row may itself cross the end of the plane.
      const u16 at = static_cast<u16>(offset + r * stride);
      for (std::size_t i = 0; i < width; ++i) plane[static_cast<u16>(at + i)] = bytes[r * width + i];
    }
  }
  generation_ += static_cast<u32>(width * rows);
}

void Vga::StoreByteColumns(u16 offset, const std::array<const u8*, 4>& rows, std::size_t count) {
  if (count == 0) return;
  // The planes are apart from each other and from the rows, so no plane's move touches another.
  MarkRun(offset, count);
  // What does not fit before the end of the plane continues at offset 0. The current map mask
  // plays no part: rows[p] goes to plane p.
  const std::size_t first = std::min<std::size_t>(count, kPlaneBytes - offset);
  for (int p = 0; p < 4; ++p) {
    u8* plane = planes_[p].data();
    std::memcpy(plane + offset, rows[p], first);
    if (first < count) std::memcpy(plane, rows[p] + first, count - first);
  }
  // Leaves the sequencer as if the planes had been selected one by one, ending with plane 3.
  sequencer_index_ = reg::kSeqMapMask;
  map_mask_ = 0x08;
  generation_ += static_cast<u32>(4 * count);
}

// A palette register holds the low six bits of the DAC entry; the colour select register gives
// bits 6 and 7.
std::array<u8, 3> Vga::Colour(u8 colour_number) const {
  // Register value 14h with colour select 04h gives 14h | 40h = entry 84; with colour select 0 it
  // gives entry 20.
  const int entry = (attribute_[colour_number & 0x0F] & kPaletteRegisterBits) |
                    (attribute_[kAttrColourSelect] & kColourSelectHighBits) << 4;
  const auto& d = dac_[entry];
  return {SixToEight(d[0]), SixToEight(d[1]), SixToEight(d[2])};
}

std::vector<u8> Vga::Render() const {
  std::vector<u8> rgb(kScreenWidth * kScreenHeight * 3);
  Render(rgb.data());
  return rgb;
}

void Vga::Render(u8* rgb) const {
  if (Blanked()) {
    std::fill(rgb, rgb + kScreenWidth * kScreenHeight * 3, u8{0});
    return;
  }
  if (mode_ == mode::kGraphics640x480) RenderGraphics(rgb);
  else RenderText(rgb);
}

void Vga::RenderGraphics(u8* rgb) const {
  std::array<std::array<u8, 3>, 16> colours;
  // Resolved once per frame, as a lookup for every pixel would repeat the same sixteen results.
  for (int c = 0; c < 16; ++c) colours[c] = Colour(static_cast<u8>(c));
  const u16 start = StartAddress();
  for (int line = 0; line < kScreenHeight; ++line) {
    // Addresses wrap at 64 KB, so a picture whose start address is high continues from offset 0.
    const u16 line_start = static_cast<u16>(start + kBytesPerLine * line);
    for (int b = 0; b < kBytesPerLine; ++b) {
      const u16 at = static_cast<u16>(line_start + b);
      const u8 p0 = planes_[0][at], p1 = planes_[1][at], p2 = planes_[2][at], p3 = planes_[3][at];
      for (int bit = 7; bit >= 0; --bit) {
        // Plane p supplies bit p of the colour number, and bit 7 is the leftmost pixel. Bits 1, 0,
        // 1, 0 from planes 0 to 3 make colour 5.
        const int c = ((p0 >> bit) & 1) | (((p1 >> bit) & 1) << 1) | (((p2 >> bit) & 1) << 2) |
                      (((p3 >> bit) & 1) << 3);
        std::memcpy(rgb, colours[c].data(), 3);
        rgb += 3;
      }
    }
  }
}

// A trail cell that follows its lead cell: the two show one full-width glyph.
bool Vga::IsRightHalf(int row, int column) const {
  // The column test comes first because callers ask about column + 1, which is past the row for
  // the last cell.
  return column > 0 && column < kTextColumns && Cell(row, column).half == TextCell::Half::kTrail &&
         Cell(row, column - 1).half == TextCell::Half::kLead;
}

void Vga::RenderText(u8* rgb) const {
  std::fill(rgb, rgb + kScreenWidth * kScreenHeight * 3, u8{0});
  auto put_row = [&](int y, int x, u8 bits, const std::array<u8, 3>& fg, const std::array<u8, 3>& bg) {
    u8* out = rgb + (y * kScreenWidth + x) * 3;
    for (int bit = 7; bit >= 0; --bit, out += 3) std::memcpy(out, ((bits >> bit) & 1 ? fg : bg).data(), 3);
  };
  // DOS/V's text screen: 8x19 cells, the 16-row glyph centred with rows above and below.
  constexpr int kGlyphTop = (kTextCellHeight - font::kGlyphHeight) / 2;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = Cell(row, column);
      if (IsRightHalf(row, column)) continue;  // drawn with its lead cell
      const auto fg = Colour(cell.attribute & 0x0F);
      // Only three bits choose the background, so attribute 9Fh gives colour 1; bit 7 has no
      // effect here.
      const auto bg = Colour(static_cast<u8>(cell.attribute >> 4 & 0x07));
      const int y0 = row * kTextCellHeight;
      const int x0 = column * 8;
      const bool wide = IsRightHalf(row, column + 1);
      // Background goes over the full cell height first, since the glyph covers only 16 of the 19
      // rows, starting at row 1.
      for (int y = 0; y < kTextCellHeight; ++y) {
        put_row(y0 + y, x0, 0, fg, bg);
        if (wide) put_row(y0 + y, x0 + 8, 0, fg, bg);
      }
      if (cell.half == TextCell::Half::kTrail) continue;  // without its lead cell: blank
      if (wide) {
        // Both halves use the lead cell's colours; the trail cell's own attribute is not read.
        // Each glyph row is two bytes, left half first.
        const u16 code = static_cast<u16>(cell.character << 8 | Cell(row, column + 1).character);
        const u8* glyph = font::FullWidth(code);
        for (int y = 0; y < font::kGlyphHeight; ++y) {
          put_row(y0 + kGlyphTop + y, x0, glyph[2 * y], fg, bg);
          put_row(y0 + kGlyphTop + y, x0 + 8, glyph[2 * y + 1], fg, bg);
        }
      } else {
        // A lead cell with no trail cell after it also comes here and is drawn as a single-byte
        // character.
        const u8* glyph = font::HalfWidth(cell.character);
        for (int y = 0; y < font::kGlyphHeight; ++y) put_row(y0 + kGlyphTop + y, x0, glyph[y], fg, bg);
      }
    }
  }
  // The blinking underline cursor, shown as on.
  if (cursor_row_ >= 0 && cursor_row_ < kTextRows && cursor_column_ >= 0 && cursor_column_ < kTextColumns) {
    const auto fg = Colour(0x07);
    // Rows 16 and 17 of the cell, drawn last so that they lie over the glyph, in colour 7 whatever
    // the cell's attribute.
    for (int y = kTextCellHeight - 3; y < kTextCellHeight - 1; ++y)
      put_row(cursor_row_ * kTextCellHeight + y, cursor_column_ * 8, 0xFF, fg, fg);
  }
}

}  // namespace orv::platform
