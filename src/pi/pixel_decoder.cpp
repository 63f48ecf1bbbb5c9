#include "pi/pixel_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pi/bit_reader.h"
#include "pi/colour_tables.h"
#include "pi/fuzz_bounds.h"
#include "pi/line_sink.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::pi {
namespace {

constexpr int kUnit = 2;  // pixels per unit: a literal is a pair, a copy moves whole pairs
constexpr int kPositionZeroKey = -4;
constexpr int kNoPosition = 0;  // LastPosition at the start and after a literal run
constexpr int kNoPositionCode = 5;  // the same, as a position code (they run from 0 to 4)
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

// An entry in one load of four bytes, taken apart in registers: four loads of a byte each would
// leave the loop short of registers for its own state.
ORV_ALWAYS_INLINE CodesAhead LookAhead(u32 bits) {
  u32 word;
  std::memcpy(&word, &kAhead[bits], sizeof word);
  CodesAhead entry;
  std::memcpy(&entry, &word, sizeof entry);
  return entry;
}

// The state of the running decode that lives across flushes, with the per-load constants.
struct Ring {
  Machine& pc;
  const WorkArea& wa;
  FlushFunction flush;  // the screen's line output or a sink's, for the whole load
  u8* restart;
  u8* end;
  u32 step;  // RingStep
  // Source offsets of positions 1 to 4: one line up, two lines up, up and right, up and left.
  int offset[5];
  // The same, with two lines up for position 0: where a short copy loads its block from.
  int far[5];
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

// The four pixels before the write position, as they lie in memory. The decoder keeps them in a
// register: position 0 starts from them, and reading them back from the ring would wait on the
// stores that have just written them, code after code.
namespace last_four {
constexpr bool kLittle = std::endian::native == std::endian::little;
ORV_ALWAYS_INLINE u32 Load(const u8* out) {
  u32 four;
  std::memcpy(&four, out - 4, 4);
  return four;
}
ORV_ALWAYS_INLINE u8 Last(u32 four) { return static_cast<u8>(kLittle ? four >> 24 : four); }
ORV_ALWAYS_INLINE u8 SecondLast(u32 four) { return static_cast<u8>(kLittle ? four >> 16 : four >> 8); }
// The last unit twice over: what a copy from 2 back repeats.
ORV_ALWAYS_INLINE u32 LastUnitTwice(u32 four) {
  const u32 unit = kLittle ? four >> 16 : four & 0xFFFF;
  return unit | unit << 16;
}
// After one more unit, given as its two pixels or as the two bytes at `unit`.
ORV_ALWAYS_INLINE u32 Then(u32 four, u8 first, u8 second) {
  return kLittle ? four >> 16 | u32{first} << 16 | u32{second} << 24 : four << 16 | u32{first} << 8 | second;
}
ORV_ALWAYS_INLINE u32 Then(u32 four, const u8* unit) { return Then(four, unit[0], unit[1]); }
}  // namespace last_four

// A copy of at most one block (8 units) from 2, 4, or 16 or more bytes back, chosen without a
// branch: position 0 and the line positions come in any order, and a branch between them would
// be a guess. The patterns of 2 and 4 bytes come from the four pixels before the block; the
// block of a line position from `far`, its source. A fill still loads a block from `far`, which
// is then two lines up, in the ring and long written: its own source overlaps the latest stores.
// Gives the four pixels before the new write position.
ORV_ALWAYS_INLINE u32 ShortCopy(u8* out, bool copies, bool two_back, const u8* far, u32 length, u32 four) {
  // The compiler picks the pattern with a conditional move, fewer instructions than a mask
  // (with the table below, 4 % off a photograph's load). For the choice of the result at the end
  // it makes a branch instead (13 % slower), so masks stay there.
  const u32 pattern = two_back ? last_four::LastUnitTwice(four) : four;
#if defined(__SSE2__)
  const __m128i fill = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(pattern)), 0);
  const __m128i copy_mask = _mm_set1_epi32(-static_cast<int>(copies));
  const __m128i copy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_or_si128(_mm_and_si128(copy_mask, copy), _mm_andnot_si128(copy_mask, fill)));
#else
  if (copies) {
    CopyBlock(out, far);
  } else {
    for (std::size_t i = 0; i < kBlock; i += 4) std::memcpy(out + i, &pattern, 4);
  }
#endif
  // A fill of an odd number of units ends half way through its pattern; a copy of one unit
  // keeps two of the pixels that were before it. Both are worked out and masks pick, as a
  // branch would be a guess again. `length` is 1 to 8. The copy's last four source bytes are
  // its last four pixels; of one unit, only the later two of them are, after the two pixels
  // that were last before it.
  const u32 filled = std::rotl(pattern, 16 * static_cast<int>(length & 1));
  // The bytes of the source's last four that are the copy's, by length: a table is fewer
  // instructions than the mask worked out.
  static constexpr std::array<u32, 9> kSourceMasks = [] {
    std::array<u32, 9> t{};
    for (u32 n = 0; n < t.size(); ++n) {
      const u32 many_mask = 0u - static_cast<u32>(n >= 2);
      t[n] = last_four::kLittle ? 0xFFFF0000u | many_mask >> 16 : 0x0000FFFFu | many_mask << 16;
    }
    return t;
  }();
  const u32 source_mask = kSourceMasks[length];
  const u32 kept = last_four::kLittle ? four >> 16 : four << 16;
  const u32 copied = (last_four::Load(far + 2 * std::size_t{length}) & source_mask) | (kept & ~source_mask);
  const u32 copied_mask = 0u - static_cast<u32>(copies);
  return (copied & copied_mask) | (filled & ~copied_mask);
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

// The ring from a restart on: a sink may make it shorter at a flush (its rows one by one near
// the end of the data), and the source of a copy that goes on moved back by the step just ended.
// `kResizable`: a sink's flush, which may; the screen's never does, and its loop keeps the ring's
// end and step in registers (a dithered photograph's load 2-3 % faster).
template <bool kResizable>
ORV_ALWAYS_INLINE void Restarted(Ring& ring) {
  if constexpr (kResizable) {
    ring.end = ring.wa.At(ring.wa.Word(param::kRingEnd));
    ring.step = ring.wa.Word(param::kRingStep);
  }
}

// A copy of any length over as many flushes as it takes; the source keeps its distance behind
// the write position, moved back by RingStep whenever the ring restarts. The room before RingEnd
// is worked out once per stretch, so the stretch itself runs without a test per unit.
template <bool kResizable>
ORV_ALWAYS_INLINE u8* Copy(Ring& ring, BitReader& bits, u8* out, const u8* src, u32 length) {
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
      bits.Park();
      ring.flush(ring.pc, ring.wa);
      bits.Resume();
      out = ring.restart;
      src -= ring.step;
      Restarted<kResizable>(ring);
    }
    if (length == 0) return out;
  }
}

// Literal pairs while the continuation bit says so; the pair that fills the ring is flushed
// before that bit is read.
template <bool kResizable>
ORV_ALWAYS_INLINE u8* LiteralRun(Ring& ring, BitReader& bits, u8* tables, u8* out, u32& four) {
  u8 left = last_four::Last(four);
  // The first pair's bits are in the register already: the position code before it took at
  // most 3 of the 56 or more that the loop's Prime left.
  for (bool first = true;; first = false) {
    ORV_DECODER_STEPS(1);
    ColourPair pair;
    if (!first && bits.Has(colour_code::kPairLongest)) [[likely]] {
      // As in the decoding loop: the codes are looked up in the bits the register still holds
      // (43 or more after a pair and its continuation bit, short of the preload limit), and the
      // top-up's load runs beside the lookup.
      const u16 codes = colour_code::kPairs[bits.Peek(colour_code::kPairLongest)];
      bits.Prime();
      bits.Skip(codes >> 8);
      pair = PickColourPair(tables, left, codes);
    } else {
      if (!first) bits.Prime();
      pair = ReadColourPair(bits, tables, left);
    }
    out[0] = pair.first;
    out[1] = pair.second;
    out += kUnit;
    four = last_four::Then(four, pair.first, pair.second);
    left = pair.second;
    if (out == ring.end) [[unlikely]] {
      bits.Park();
      ring.flush(ring.pc, ring.wa);
      bits.Resume();
      out = ring.restart;
      Restarted<kResizable>(ring);
      four = last_four::Load(out);
    }
    if (!bits.Bit()) return out;
  }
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

// The decoding loop, for ever. `kWide`: ImageWidth 17 or more, where every copy is from 2 or 4
// bytes back (position 0) or from 16 or more (the line positions), so that a short copy needs no
// test of its distance. Each loop is a function of its own that owns its reader and ring, so
// that they stay in registers. It starts on a 64-byte boundary: where code before it in the
// program moved it within one, a dithered photograph's load was 4-7 % slower, flat art's 5 %.
template <bool kWide, bool kResizable>
[[noreturn, gnu::noinline, gnu::aligned(64)]] void DecodeLoop(Ring ring, BitReader bits, u8* tables, u8* out) {
  u32 four = last_four::Load(out);
  // When wide the five positions' offsets all differ, and the codes themselves are compared:
  // the branch between a literal run and a copy, which no predictor can learn, is then decided
  // without waiting for the offset's load, and a wrong guess costs that much less.
  int last_position = kWide ? kNoPositionCode : kNoPosition;
  for (;;) {
    ORV_DECODER_STEPS(1);
    // The ten bits are looked up before the register is topped up, from the bits it still holds
    // (20 or more after any step but a long length or the preload limit): the top-up's load then
    // runs beside the lookup instead of before it, and the next code's bits are there sooner.
    // Otherwise, short of the preload limit, the next ten bits are there after the top-up; past
    // it the position code is taken bit by bit and the length after it (if any) too.
    CodesAhead ahead;
    if (bits.Has(kAheadBits)) [[likely]] {
      ahead = LookAhead(bits.Peek(kAheadBits));
      bits.Prime();
    } else {
      bits.Prime();
      if (bits.Has(kAheadBits))
        ahead = LookAhead(bits.Peek(kAheadBits));
      else
        ahead = {static_cast<u8>(ReadPosition(bits)), 0, 0, 0};
    }
    // Keys are the source offsets, but position 0's is -4 whichever of its sources applies; at
    // widths 2 to 5 one line offset is -4 too, and the two count as the same position.
    const int key = kWide ? ahead.position : ring.offset[ahead.position];
    if (key == last_position) {
      bits.Skip(ahead.position_bits);
      out = LiteralRun<kResizable>(ring, bits, tables, out, four);
      last_position = kWide ? kNoPositionCode : kNoPosition;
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
    const bool two_back = last_four::SecondLast(four) == last_four::Last(four);
    const auto distance = [&] {
      return ahead.position == 0 ? (two_back ? 2 : 4) : static_cast<std::size_t>(-ring.offset[ahead.position]);
    };
    // Most copies are a few units: one block, when the block ends before RingEnd (a length of 0
    // is left to the general copy, which leaves everything as it was). When wide, the short
    // copy's choices follow from the position alone: the distance, which depends on the pixels
    // before the write position as well, is then worked out only for the others.
    if (length - 1 < kBlock / kUnit && out + kBlock < ring.end &&
        (kWide || distance() >= kBlock || distance() == 2 || distance() == 4)) [[likely]] {
      ORV_DECODER_STEPS(length);
      const bool copies = kWide ? ahead.position != 0 : distance() >= kBlock;
      const bool two = kWide ? two_back : distance() == 2;
      four = ShortCopy(out, copies, two, out + ring.far[ahead.position], length, four);
      out += std::size_t{length} * kUnit;
    } else {
      out = Copy<kResizable>(ring, bits, out, out - distance(), length);
      four = last_four::Load(out);
    }
  }
}

}  // namespace

void DecodePixels(Machine& pc, const WorkArea& wa, InputBuffer& in) {
  const int width = wa.Word(param::kImageWidth);
  DecoderState& state = DecoderOf(pc);
  state.input = &in;
  if (!state.sink) state.screen_lines = {.height = wa.Word(param::kImageHeight)};
  Ring ring{pc, wa, LineOutputOf(pc), wa.At(wa.Word(param::kRingRestart)), wa.At(wa.Word(param::kRingEnd)), wa.Word(param::kRingStep),
            {kPositionZeroKey, -width, -2 * width, -width + 1, -width - 1},
            {-2 * width, -width, -2 * width, -width + 1, -width - 1}};
  u8* tables = wa.At(layout::kColourTables);
  BitReader bits(in);

  bits.Prime();
  StartRing(wa, ReadColourPair(bits, tables, 0), width);
  // The loops never return: AbandonLoad leaves them when the load ends.
  const bool wide = width > static_cast<int>(kBlock);
  if (state.sink) {
    if (wide) DecodeLoop<true, true>(ring, bits, tables, ring.restart);
    DecodeLoop<false, true>(ring, bits, tables, ring.restart);
  }
  if (wide) DecodeLoop<true, false>(ring, bits, tables, ring.restart);
  DecodeLoop<false, false>(ring, bits, tables, ring.restart);
}

}  // namespace orv::pi
