#pragma once
// The glyph tables that tools/make_font generates from GNU Unifont at build time. Only font.cpp
// reads them; everyone else asks font.h.

namespace orv::platform::font::data {

inline constexpr int kHalfBytes = 16;  // 8x16: one byte a row
inline constexpr int kFullBytes = 32;  // 16x16: two bytes a row

// Shift-JIS double-byte codes: 60 lead bytes (81h-9Fh, E0h-FCh), 188 trail bytes each
// (40h-7Eh, 80h-FCh).
inline constexpr int kLeadBytes = 60;
inline constexpr int kTrailBytes = 188;

// One 8x16 glyph per byte value; kHalfPresent[b] is 0 where the byte has none.
extern const unsigned char kHalfPresent[256];
extern const char kHalfGlyphs[];  // 256 * kHalfBytes

// kFullIndex[lead][trail]: 1 + the glyph's number in kFullGlyphs, or 0 where the code has none.
extern const unsigned short kFullIndex[kLeadBytes][kTrailBytes];
extern const char kFullGlyphs[];  // kFullBytes per glyph

}  // namespace orv::platform::font::data
