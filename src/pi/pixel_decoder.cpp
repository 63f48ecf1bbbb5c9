#include "pi/pixel_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "display/line_output.h"
#include "pi/bit_reader.h"
#include "pi/colour_tables.h"
#include "pi/fuzz_bounds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::pi {
namespace {

constexpr int kUnit = 2;  // pixels per unit: a literal is a pair, a copy moves whole pairs
constexpr int kPositionZeroKey = -4;
constexpr int kNoPosition = 0;  // LastPosition at the start and after a literal run
constexpr int kShortestCode = 3;
// A primed reader holds 56 bits or more (short of the preload limit), and a position code takes
// at most 3 of them: a length code of up to 16 one-bits (33 bits in all) is then in the register.
constexpr int kFastLengthOnes = 16;

// For each value of the next three bits, its position (low three bits of a nibble) and whether
// the code takes all three bits (the nibble's top bit): 00x 01x 10x -> 0 1 2 in two bits, 110
// 111 -> 3 4 in three. A lookup rather than a test: the codes come in no order a branch could
// learn.
constexpr u32 kPositionCodes = [] {
  u32 nibbles = 0;
  for (u32 code = 0; code < 8; ++code) {
    const u32 nibble = code >= 6 ? (code - 3) | 8 : code >> 1;
    nibbles |= nibble << (4 * code);
  }
  return nibbles;
}();

ORV_ALWAYS_INLINE int ReadPosition(BitReader& bits) {
  if (bits.Has(kShortestCode)) {
    const u32 nibble = kPositionCodes >> (4 * bits.Peek(kShortestCode)) & 15;
    bits.Skip(2 + static_cast<int>(nibble >> 3));
    return static_cast<int>(nibble & 7);
  }
  const u32 first = bits.Bit();
  const u32 second = bits.Bit();
  if (first && second) return bits.Bit() ? 4 : 3;
  return static_cast<int>(first << 1 | second);
}

// A length in units: n one-bits, a zero, n bits v; 2^n + v, held in 32 bits.
ORV_ALWAYS_INLINE u32 ReadLength(BitReader& bits) {
  if (bits.Has(2 * kFastLengthOnes + 1)) {
    const int ones = std::countl_one(bits.Register());
    if (ones <= kFastLengthOnes) {
      bits.Skip(ones + 1);
      return (u32{1} << ones) + bits.Bits(ones);
    }
  }
  u32 ones = 0;
  while (bits.Bit()) ++ones;
  if (ones == 0) return 1;
  // Only the low 32 bits of v can count; its higher bits pass by.
  u32 v = 0;
  for (u32 i = 0; i < ones; ++i) v = v << 1 | bits.Bit();
  return (ones < 32 ? u32{1} << ones : 0) + v;
}

// A position code and the length code that follows it when the position copies, from one look
// at the next ten bits: the position and its code's bits, and, when the length code ends inside
// the ten bits (lengths up to 15 units), the bits of both codes and the length. Whether the
// length is read at all depends on LastPosition, so the entry has both answers ready.
struct CodesAhead {
  u8 position;
  u8 position_bits;
  u8 copy_bits;  // 0: the length code goes on past the ten bits
  u8 length;
};
constexpr int kAheadBits = 10;
constexpr std::array<CodesAhead, 1 << kAheadBits> kAhead = [] {
  std::array<CodesAhead, 1 << kAheadBits> t{};
  for (u32 v = 0; v < (1u << kAheadBits); ++v) {
    const u32 nibble = kPositionCodes >> (4 * (v >> (kAheadBits - kShortestCode))) & 15;
    const int position_bits = 2 + static_cast<int>(nibble >> 3);
    t[v] = {static_cast<u8>(nibble & 7), static_cast<u8>(position_bits), 0, 0};
    // The length code: n one-bits, a zero, n bits.
    const int left = kAheadBits - position_bits;
    const u32 rest = v & ((1u << left) - 1);
    int ones = 0;
    while (ones < left && (rest >> (left - 1 - ones) & 1)) ++ones;
    const int length_bits = 2 * ones + 1;
    if (length_bits > left) continue;
    const u32 extra = rest >> (left - length_bits) & ((1u << ones) - 1);
    t[v].copy_bits = static_cast<u8>(position_bits + length_bits);
    t[v].length = static_cast<u8>((1u << ones) + extra);
  }
  return t;
}();

// The state of the running decode that lives across flushes, with the per-load constants.
struct Ring {
  Machine& pc;
  const WorkArea& wa;
  u8* restart;
  u8* end;
  u32 step;  // RingStep
  bool wide;  // ImageWidth 17 or more: the line positions lie 16 bytes back or further
  std::size_t history;  // 2 x ImageWidth: from any write position, two lines up is in the ring
  // Source offsets of positions 1 to 4: one line up, two lines up, up and right, up and left.
  int offset[5];
};

constexpr std::size_t kBlock = 16;

ORV_ALWAYS_INLINE void CopyBlock(u8* out, const u8* src) { std::memcpy(out, src, kBlock); }

// A block of a pattern of 2 or 4 bytes, as copying from that far back repeats it.
ORV_ALWAYS_INLINE void FillBlock(u8* out, const u8* pattern, std::size_t length) {
  u64 word;
  if (length == 2) {
    u16 unit;
    std::memcpy(&unit, pattern, 2);
    word = unit * 0x0001000100010001ull;
  } else {
    u32 units;
    std::memcpy(&units, pattern, 4);
    word = units * 0x0000000100000001ull;
  }
  std::memcpy(out, &word, 8);
  std::memcpy(out + 8, &word, 8);
}

// One block of a copy from 2, 4, or 16 or more bytes back, chosen without a branch: position 0
// and the line positions come in any order, and a branch between them would be a guess. The
// patterns of 2 and 4 bytes are the ones just before the block, whatever the source: they are
// read before the distance is known, and only the mask picks.
//
// A fill still loads a whole block from somewhere: not from its own source, which the latest
// stores overlap in part (such a load waits for them to reach the cache), but from two lines up,
// `far_back` bytes, which is in the ring and long written.
ORV_ALWAYS_INLINE void ShortCopy(u8* out, const u8* src, std::size_t distance, std::size_t far_back) {
#if defined(__SSE2__)
  u16 two;
  u32 four;
  std::memcpy(&two, out - 2, 2);
  std::memcpy(&four, out - 4, 4);
  const u32 two_mask = 0u - static_cast<u32>(distance == 2);
  const u32 pattern = (two * 0x00010001u & two_mask) | (four & ~two_mask);
  const __m128i fill = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(pattern)), 0);
  const __m128i far = _mm_set1_epi32(-static_cast<int>(distance >= kBlock));
  const u8* block = distance >= kBlock ? src : out - far_back;
  const __m128i copy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(far, copy), _mm_andnot_si128(far, fill)));
#else
  static_cast<void>(far_back);
  if (distance >= kBlock) CopyBlock(out, src);
  else FillBlock(out, src, distance);
#endif
}

// Moves `bytes` (a whole number of units) from src to out, exactly as unit after unit would: a
// source that overlaps the units being written repeats them. Where the bytes up to the next
// block boundary still lie before `limit`, whole 16-byte blocks are moved: the bytes written
// beyond the stretch lie ahead of the write position, where nothing is read before it is
// written again.
ORV_ALWAYS_INLINE void CopyStretch(u8* out, const u8* src, std::size_t bytes, const u8* limit) {
  const std::size_t distance = static_cast<std::size_t>(out - src);
  const bool whole_blocks = static_cast<std::size_t>(limit - out) >= (bytes + kBlock - 1) / kBlock * kBlock;
  if (distance >= kBlock) {
    // Each block's source ends at or before the block itself: it is final when it is read.
    std::size_t done = 0;
    if (whole_blocks) {
      for (; done < bytes; done += kBlock) CopyBlock(out + done, src + done);
      return;
    }
    for (; done + kBlock <= bytes; done += kBlock) CopyBlock(out + done, src + done);
    for (; done < bytes; ++done) out[done] = src[done];
  } else if ((distance == 2 || distance == 4) && whole_blocks) {
    for (std::size_t done = 0; done < bytes; done += kBlock) FillBlock(out + done, src, distance);
  } else if (distance == 1) {
    // Width 2, position 3: each unit takes the pixel before it and the byte it overwrites.
    for (std::size_t done = 0; done < bytes; done += kUnit) {
      u8 unit[kUnit];
      std::memcpy(unit, src + done, kUnit);
      std::memcpy(out + done, unit, kUnit);
    }
  } else {
    // A pattern `distance` bytes long, copied from its first occurrence in ever longer pieces;
    // each piece ends where the bytes written so far end, so no piece overlaps its source.
    std::size_t done = 0;
    while (done < bytes) {
      const std::size_t piece = std::min(bytes - done, distance + done);
      std::memmove(out + done, src, piece);
      done += piece;
    }
  }
}

// A copy over as many flushes as it takes; the source keeps its distance behind the write
// position, moved back by RingStep whenever the ring restarts. The room before RingEnd is
// worked out once per stretch, so the stretch itself runs without a test per unit.
ORV_ALWAYS_INLINE u8* Copy(Ring& ring, u8* out, const u8* src, u32 length) {
  // Most copies are a few units from close by: one block, when the block ends before RingEnd.
  const std::size_t distance = static_cast<std::size_t>(out - src);
  if (length <= kBlock / kUnit && out + kBlock < ring.end) {
    ORV_DECODER_STEPS(length);
    // From width 17 on every distance is 2, 4 or 16 and more: one test that always goes one way.
    if (ring.wide || distance >= kBlock || distance == 2 || distance == 4) [[likely]]
      ShortCopy(out, src, distance, ring.history);
    else
      CopyStretch(out, src, std::size_t{length} * kUnit, ring.end);
    return out + std::size_t{length} * kUnit;
  }
  for (;;) {
    const u32 room = static_cast<u32>(ring.end - out) / kUnit;
    const u32 units = std::min(length, room);
    ORV_DECODER_STEPS(units);
    const std::size_t bytes = std::size_t{units} * kUnit;
    CopyStretch(out, src, bytes, ring.end);
    out += bytes;
    src += bytes;
    length -= units;
    if (out == ring.end) {
      display::FlushLines(ring.pc, ring.wa);
      out = ring.restart;
      src -= ring.step;
    }
    if (length == 0) return out;
  }
}

// Literal pairs while the continuation bit says so; the pair that fills the ring is flushed
// before that bit is read.
ORV_ALWAYS_INLINE u8* LiteralRun(Ring& ring, BitReader& bits, u8* tables, u8* out) {
  u8 left = out[-1];
  do {
    ORV_DECODER_STEPS(1);
    bits.Prime();
    const ColourPair pair = ReadColourPair(bits, tables, left);
    out[0] = pair.first;
    out[1] = pair.second;
    out += kUnit;
    left = pair.second;
    if (out == ring.end) {
      display::FlushLines(ring.pc, ring.wa);
      out = ring.restart;
    }
  } while (bits.Bit());
  return out;
}

// Lines 0 and 1 stand for two lines above the image: the first pair, over and over. The four
// new lines start as colour 0: at width 2 a copy from one pixel back takes the byte it
// overwrites, and that byte must be a colour, not whatever the WorkArea held before the load
// (the copy of an image and its document uses these bytes as its buffer).
void StartRing(const WorkArea& wa, ColourPair pair, int width) {
  u8* history = wa.At(layout::kLineRing);
  for (int i = 0; i < layout::kHistoryLines * width; i += kUnit) {
    history[i] = pair.first;
    history[i + 1] = pair.second;
  }
  std::memset(history + layout::kHistoryLines * width, 0,
              static_cast<std::size_t>(layout::kLinesPerFlush) * width);
}

}  // namespace

void DecodePixels(Machine& pc, const WorkArea& wa, InputBuffer& in) {
  const int width = wa.Word(param::kImageWidth);
  Ring ring{pc, wa, wa.At(wa.Word(param::kRingRestart)), wa.At(wa.Word(param::kRingEnd)), wa.Word(param::kRingStep),
            width > static_cast<int>(kBlock), 2 * static_cast<std::size_t>(width), {kPositionZeroKey, -width, -2 * width, -width + 1, -width - 1}};
  u8* tables = wa.At(layout::kColourTables);
  BitReader bits(in);

  bits.Prime();
  StartRing(wa, ReadColourPair(bits, tables, 0), width);
  u8* out = ring.restart;
  int last_position = kNoPosition;
  for (;;) {
    ORV_DECODER_STEPS(1);
    bits.Prime();
    // Short of the preload limit the next ten bits are always there; otherwise the position
    // code is taken bit by bit and the length after it (if any) too.
    CodesAhead ahead;
    if (bits.Has(kAheadBits)) [[likely]]
      ahead = kAhead[bits.Peek(kAheadBits)];
    else
      ahead = {static_cast<u8>(ReadPosition(bits)), 0, 0, 0};
    // Keys are the source offsets, but position 0's is -4 whichever of its sources applies; at
    // widths 2 to 5 one line offset is -4 too, and the two count as the same position.
    const int key = ring.offset[ahead.position];
    if (key == last_position) {
      bits.Skip(ahead.position_bits);
      out = LiteralRun(ring, bits, tables, out);
      last_position = kNoPosition;
      continue;
    }
    last_position = key;
    u32 length;
    if (ahead.copy_bits != 0) [[likely]] {
      bits.Skip(ahead.copy_bits);
      length = ahead.length;
    } else {
      bits.Skip(ahead.position_bits);
      length = ReadLength(bits);
    }
    const int near = 4 - 2 * (out[-2] == out[-1]);
    const int back = ahead.position == 0 ? near : -key;
    out = Copy(ring, out, out - back, length);
  }
}

}  // namespace orv::pi
