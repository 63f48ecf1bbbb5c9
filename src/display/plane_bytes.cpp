#include "display/plane_bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::display {
namespace {

using u64 = std::uint64_t;

constexpr int kStep = 16;  // pixels per step: two byte columns

#if defined(__SSE2__)
// Sixteen pixels give two bytes of each plane. The pixels of each half are first put in
// reverse order, so that the movemask puts the leftmost pixel in bit 7; then a shift brings bit
// 4 + p of every byte to bit 7 (a 16-bit shift of at most 3 keeps the top bits in their byte).
void Step(const u8* pixels, PlaneRows& out, int column) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  v = _mm_shufflelo_epi16(v, 0x1B);
  v = _mm_shufflehi_epi16(v, 0x1B);
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  const auto store = [&](int p, int mask) {
    const u16 bytes = static_cast<u16>(mask);
    std::memcpy(&out.plane[p][column], &bytes, 2);
  };
  store(3, _mm_movemask_epi8(v));
  store(2, _mm_movemask_epi8(_mm_slli_epi16(v, 1)));
  store(1, _mm_movemask_epi8(_mm_slli_epi16(v, 2)));
  store(0, _mm_movemask_epi8(_mm_slli_epi16(v, 3)));
}
#else
// Eight pixels as one little-endian word: a multiply gathers bit b of every byte into the top
// byte, the first pixel highest.
constexpr int kColourShift = 4;  // bit 4 of a pixel byte is bit 0 of its colour
constexpr u64 kGather = 0x8040201008040201ull;
constexpr u64 kLowBits = 0x0101010101010101ull;

void Step(const u8* pixels, PlaneRows& out, int column) {
  for (int half = 0; half < 2; ++half) {
    u64 word;
    std::memcpy(&word, pixels + 8 * half, 8);
    for (int p = 0; p < 4; ++p)
      out.plane[p][column + half] = static_cast<u8>(((word >> (kColourShift + p)) & kLowBits) * kGather >> 56);
  }
}
#endif

}  // namespace

// On a 64-byte boundary, as the decoding loop is, so that code added elsewhere in the program
// does not move its loops (flat art's slideshow is mostly this and the decoder).
[[gnu::aligned(64)]] void ToPlanes(const u8* pixels, int width, int lead, int line_bytes, PlaneRows& out) {
  // The line set in its grid: `lead` pixels of colour 0 before it, colour 0 after it.
  alignas(16) u8 grid[kPlaneRowBytes * 8];
  const int grid_pixels = (line_bytes * 8 + kStep - 1) / kStep * kStep;
  std::memset(grid, 0, static_cast<std::size_t>(lead));
  std::memcpy(grid + lead, pixels, static_cast<std::size_t>(width));
  std::memset(grid + lead + width, 0, static_cast<std::size_t>(grid_pixels - lead - width));
  for (int x = 0, column = 0; x < grid_pixels; x += kStep, column += 2) Step(grid + x, out, column);
}

void FromPlaneGroups(const u8* groups, std::size_t count, u8* const rows[4]) {
  std::size_t g = 0;
#if defined(__SSE2__)
  // Sixteen columns at a time: plane p is byte p of every 32-bit group, taken down to 16 bits
  // and then to 8 by the saturating packs, which keep values of 0 to 255 as they are.
  constexpr std::size_t kColumns = 16;
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  for (; g + kColumns <= count; g += kColumns) {
    const __m128i* in = reinterpret_cast<const __m128i*>(groups + 4 * g);
    const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
    const __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
    const auto plane = [&](int shift) {
      const auto take = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, shift), low_byte); };
      return _mm_packus_epi16(_mm_packs_epi32(take(v0), take(v1)), _mm_packs_epi32(take(v2), take(v3)));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[0] + g), plane(0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[1] + g), plane(8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[2] + g), plane(16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[3] + g), plane(24));
  }
#endif
  for (; g < count; ++g)
    for (int p = 0; p < 4; ++p) rows[p][g] = groups[4 * g + p];
}

}  // namespace orv::display
