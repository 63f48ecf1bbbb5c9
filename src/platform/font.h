#pragma once
// The DOS/V console font: GNU Unifont's Japanese glyphs, prepared at build time, addressed by
// Shift-JIS code (CP932).
#include "platform/types.h"

namespace orv::platform::font {

inline constexpr int kGlyphHeight = 16;

// 8x16 glyph of a single-byte character (ASCII, half-width katakana): 16 rows, bit 7 leftmost.
// Bytes with no glyph of their own (controls) give a box.
const u8* HalfWidth(u8 code);

// 16x16 glyph of a double-byte character (lead byte high, trail byte low): 16 rows of two bytes,
// left byte first, bit 7 leftmost. A pair that has no glyph gives a box.
const u8* FullWidth(u16 code);

// Whether a byte starts a Shift-JIS double-byte character (81h-9Fh, E0h-FCh).
inline bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace orv::platform::font
