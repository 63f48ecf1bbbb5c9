#pragma once
// One image line, one byte per pixel (colour x 16), taken apart into the four bit planes of its
// byte grid.
#include <cstddef>

#include "platform/types.h"

namespace orv::display {

inline constexpr int kMaxLineBytes = 162;  // (7 + 1,280 + 7) div 8
// Room for the widest grid, rounded up to whole steps of 16 pixels.
inline constexpr int kPlaneRowBytes = 176;

struct PlaneRows {
  alignas(16) u8 plane[4][kPlaneRowBytes];
};

// The byte columns of a line of `width` pixels whose first pixel lies `lead` pixels (0 to 7)
// right of a byte boundary: `line_bytes` = (lead + width + 7) div 8 bytes per plane, the first
// pixel of each byte in bit 7, the grid's pixels outside the line as colour 0.
void ToPlanes(const u8* pixels, int width, int lead, int line_bytes, PlaneRows& out);

// The other way round, as the PlaneCopy keeps a line: `count` byte columns of four bytes each,
// planes 0 to 3, into four rows of `count` bytes.
void FromPlaneGroups(const u8* groups, std::size_t count, u8* const rows[4]);

}  // namespace orv::display
