#include "platform/font.h"

#include "platform/font_data.h"

namespace orv::platform::font {
namespace {

namespace d = data;

// An outlined box: what DOS/V shows for a code its font has no glyph for.
constexpr u8 kHalfBox[kGlyphHeight] = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                       0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};
constexpr u8 kFullBox[2 * kGlyphHeight] = {
    0x00, 0x00, 0x00, 0x00, 0x3F, 0xFC, 0x20, 0x04, 0x20, 0x04, 0x20, 0x04, 0x20, 0x04, 0x20, 0x04,
    0x20, 0x04, 0x20, 0x04, 0x20, 0x04, 0x20, 0x04, 0x20, 0x04, 0x3F, 0xFC, 0x00, 0x00, 0x00, 0x00};

constexpr u8 kFirstTrailLow = 0x40, kLastTrailLow = 0x7E;
constexpr u8 kFirstTrailHigh = 0x80, kLastTrailHigh = 0xFC;
constexpr int kTrailLowCount = kLastTrailLow - kFirstTrailLow + 1;
constexpr u8 kFirstLeadLow = 0x81, kLastLeadLow = 0x9F, kFirstLeadHigh = 0xE0, kLastLeadHigh = 0xFC;
constexpr int kLeadLowCount = kLastLeadLow - kFirstLeadLow + 1;

// The row of the glyph table for a lead byte, or -1.
int LeadIndex(u8 lead) {
  if (!IsLeadByte(lead)) return -1;
  return lead <= kLastLeadLow ? lead - kFirstLeadLow : kLeadLowCount + lead - kFirstLeadHigh;
}

// The column of the glyph table for a trail byte, or -1.
int TrailIndex(u8 trail) {
  if (trail >= kFirstTrailLow && trail <= kLastTrailLow) return trail - kFirstTrailLow;
  if (trail >= kFirstTrailHigh && trail <= kLastTrailHigh) return kTrailLowCount + trail - kFirstTrailHigh;
  return -1;
}

static_assert(kLeadLowCount + (kLastLeadHigh - kFirstLeadHigh + 1) == d::kLeadBytes);
static_assert(kTrailLowCount + (kLastTrailHigh - kFirstTrailHigh + 1) == d::kTrailBytes);

}  // namespace

const u8* HalfWidth(u8 code) {
  if (!d::kHalfPresent[code]) return kHalfBox;
  return reinterpret_cast<const u8*>(d::kHalfGlyphs) + code * d::kHalfBytes;
}

const u8* FullWidth(u16 code) {
  const int lead = LeadIndex(static_cast<u8>(code >> 8));
  const int trail = TrailIndex(static_cast<u8>(code));
  if (lead < 0 || trail < 0) return kFullBox;
  const int glyph = d::kFullIndex[lead][trail];
  if (glyph == 0) return kFullBox;
  return reinterpret_cast<const u8*>(d::kFullGlyphs) + (glyph - 1) * d::kFullBytes;
}

}  // namespace orv::platform::font
