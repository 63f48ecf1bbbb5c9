#pragma once
// The sixteen move-to-front ColourTables at WorkArea offset 0 and the colour code that picks
// from them. Colours are in their stored form, colour x 16, which is also their table's offset.
#include <array>

#include "pi/bit_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::pi {

// Entry i of the table for colour c is colour (c - i) mod 16.
void InitColourTables(const WorkArea& wa);

namespace colour_code {
// The code's index and length in bits for each value of the stream's next six bits:
// 1 0 -> 0, 1 1 -> 1, 0 0 x -> 2 + x, 0 1 0 xx -> 4 + xx, 0 1 1 xxx -> 8 + xxx.
struct Entry {
  u8 index;
  u8 bits;
};
inline constexpr int kLongest = 6;
inline constexpr std::array<Entry, 64> kTable = [] {
  std::array<Entry, 64> t{};
  for (int v = 0; v < 64; ++v) {
    if (v >> 5) t[v] = {static_cast<u8>(v >> 4 & 1), 2};
    else if (!(v >> 4 & 1)) t[v] = {static_cast<u8>(2 + (v >> 3 & 1)), 3};
    else if (!(v >> 3 & 1)) t[v] = {static_cast<u8>(4 + (v >> 1 & 3)), 5};
    else t[v] = {static_cast<u8>(8 + (v & 7)), 6};
  }
  return t;
}();

// Both codes of a pair from one look at the next twelve bits: an entry holds the first index in
// its low four bits, the second in the next four, and the two codes' bits in all above them.
// Which table each index picks from is the MoveToFront's business; the codes themselves do not
// depend on it, so the bits of the pair are taken apart before either table is touched.
inline constexpr int kPairLongest = 2 * kLongest;
inline constexpr std::array<u16, 1 << kPairLongest> kPairs = [] {
  std::array<u16, 1 << kPairLongest> t{};
  for (int v = 0; v < (1 << kPairLongest); ++v) {
    const Entry first = kTable[v >> kLongest];
    const Entry second = kTable[(v << first.bits >> kLongest) & ((1 << kLongest) - 1)];
    t[v] = static_cast<u16>(first.index | second.index << 4 | (first.bits + second.bits) << 8);
  }
  return t;
}();
}  // namespace colour_code

// Moves entry `index` of the table to its front.
ORV_ALWAYS_INLINE u8 MoveToFront(u8* table, unsigned index) {
  const u8 colour = table[index];
#if defined(__SSE2__)
  // One table is one vector: the entries up to the index move one place on, as a whole.
  static constexpr auto kMasks = [] {
    std::array<std::array<u8, 16>, 16> m{};
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j <= i; ++j) m[i][j] = 0xFF;
    return m;
  }();
  const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks[index].data()));
  const __m128i moved = _mm_or_si128(_mm_andnot_si128(mask, entries), _mm_and_si128(mask, _mm_slli_si128(entries, 1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(table), _mm_or_si128(moved, _mm_cvtsi32_si128(colour)));
#else
  std::memmove(table + 1, table, index);
  table[0] = colour;
#endif
  return colour;
}

// One colour code read with the table of `left`; that table is updated.
ORV_ALWAYS_INLINE u8 ReadColour(BitReader& bits, u8* tables, u8 left) {
  unsigned index;
  if (bits.Has(colour_code::kLongest)) {
    const colour_code::Entry e = colour_code::kTable[bits.Peek(colour_code::kLongest)];
    bits.Skip(e.bits);
    index = e.index;
  } else if (bits.Bit()) {
    index = bits.Bit();
  } else if (!bits.Bit()) {
    index = 2 + bits.Bit();
  } else if (!bits.Bit()) {
    index = 4 + bits.Bits(2);
  } else {
    index = 8 + bits.Bits(3);
  }
  return MoveToFront(tables + left, index);
}

struct ColourPair {
  u8 first, second;
};

// The first colour from the left colour's table, the second from the first colour's table as
// the first pick left it.
// `codes` is the pair's entry of colour_code::kPairs, its bits already taken.
ORV_ALWAYS_INLINE ColourPair PickColourPair(u8* tables, u8 left, u16 codes) {
  const u8 first = MoveToFront(tables + left, codes & 15u);
  return {first, MoveToFront(tables + first, codes >> 4 & 15u)};
}

ORV_ALWAYS_INLINE ColourPair ReadColourPair(BitReader& bits, u8* tables, u8 left) {
  if (bits.Has(colour_code::kPairLongest)) {
    const u16 codes = colour_code::kPairs[bits.Peek(colour_code::kPairLongest)];
    bits.Skip(codes >> 8);
    return PickColourPair(tables, left, codes);
  }
  const u8 first = ReadColour(bits, tables, left);
  return {first, ReadColour(bits, tables, first)};
}

}  // namespace orv::pi
