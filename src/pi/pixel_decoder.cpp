#include "pi/pixel_decoder.h"

#include <algorithm>
#include <cstring>

#include "display/line_output.h"
#include "pi/bit_reader.h"
#include "pi/colour_tables.h"
#include "pi/fuzz_bounds.h"

namespace orv::pi {
namespace {

constexpr int kUnit = 2;  // pixels per unit: a literal is a pair, a copy moves whole pairs
constexpr int kPositionZeroKey = -4;
constexpr int kNoPosition = 0;  // LastPosition at the start and after a literal run
constexpr int kShortestCode = 3;
constexpr int kFastLengthOnes = 16;

// The stream's next three bits -> position code (0 to 4) and its length in bits.
struct PositionEntry {
  u8 position, bits;
};
constexpr PositionEntry kPositionCodes[8] = {{0, 2}, {0, 2}, {1, 2}, {1, 2}, {2, 2}, {2, 2}, {3, 3}, {4, 3}};

ORV_ALWAYS_INLINE int ReadPosition(BitReader& bits) {
  if (bits.Has(kShortestCode)) {
    const PositionEntry e = kPositionCodes[bits.Peek(kShortestCode)];
    bits.Skip(e.bits);
    return e.position;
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

// The state of the running decode that lives across flushes, with the per-load constants.
struct Ring {
  Machine& pc;
  const WorkArea& wa;
  u8* restart;
  u8* end;
  u32 step;  // RingStep
  // Source offsets of positions 1 to 4: one line up, two lines up, up and right, up and left.
  int offset[5];
};

// Moves `units` units from src to out, exactly as unit after unit would: a source that overlaps
// the units being written repeats them.
inline void CopyUnits(u8* out, const u8* src, u32 units) {
  const std::size_t bytes = std::size_t{units} * kUnit;
  const std::size_t distance = static_cast<std::size_t>(out - src);
  if (distance == 1) {
    // Width 2, position 3: each unit takes the pixel before it and the byte it overwrites.
    for (u32 i = 0; i < units; ++i, out += kUnit, src += kUnit) {
      u8 unit[kUnit];
      std::memcpy(unit, src, kUnit);
      std::memcpy(out, unit, kUnit);
    }
  } else if (distance >= bytes) {
    std::memcpy(out, src, bytes);
  } else {
    // A pattern `distance` bytes long, copied from its first occurrence in ever longer pieces;
    // each piece ends where the bytes written so far end, so no piece overlaps its source.
    std::size_t done = 0;
    while (done < bytes) {
      const std::size_t piece = std::min(bytes - done, distance + done);
      std::memcpy(out + done, src, piece);
      done += piece;
    }
  }
}

// A copy over as many flushes as it takes; the source keeps its distance behind the write
// position, moved back by RingStep whenever the ring restarts.
inline u8* Copy(Ring& ring, u8* out, const u8* src, u32 length) {
  const std::size_t distance = static_cast<std::size_t>(out - src);
  // A short copy from far enough back moves one 16-byte block: the bytes written beyond the
  // copy lie ahead of the write position, where nothing is read before it is written. A copy
  // that reaches RingEnd takes the loop below, which flushes there at once.
  if (length <= 8 && distance >= 16 && out + 16 < ring.end) {
    ORV_DECODER_STEPS(length);
    std::memcpy(out, src, 16);
    return out + std::size_t{length} * kUnit;
  }
  for (;;) {
    const u32 room = static_cast<u32>(ring.end - out) / kUnit;
    const u32 units = std::min(length, room);
    ORV_DECODER_STEPS(units);
    CopyUnits(out, src, units);
    out += std::size_t{units} * kUnit;
    src += std::size_t{units} * kUnit;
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

// Lines 0 and 1 stand for two lines above the image: the first pair, over and over.
void FillHistory(const WorkArea& wa, ColourPair pair, int width) {
  u8* history = wa.At(layout::kLineRing);
  for (int i = 0; i < layout::kHistoryLines * width; i += kUnit) {
    history[i] = pair.first;
    history[i + 1] = pair.second;
  }
}

}  // namespace

void DecodePixels(Machine& pc, const WorkArea& wa, InputBuffer& in) {
  const int width = wa.Word(param::kImageWidth);
  Ring ring{pc, wa, wa.At(wa.Word(param::kRingRestart)), wa.At(wa.Word(param::kRingEnd)), wa.Word(param::kRingStep),
            {kPositionZeroKey, -width, -2 * width, -width + 1, -width - 1}};
  u8* tables = wa.At(layout::kColourTables);
  BitReader bits(in);

  bits.Prime();
  FillHistory(wa, ReadColourPair(bits, tables, 0), width);
  u8* out = ring.restart;
  int last_position = kNoPosition;
  for (;;) {
    ORV_DECODER_STEPS(1);
    bits.Prime();
    const int position = ReadPosition(bits);
    // Keys are the source offsets, but position 0's is -4 whichever of its sources applies; at
    // widths 2 to 5 one line offset is -4 too, and the two count as the same position.
    const int key = ring.offset[position];
    if (key == last_position) {
      out = LiteralRun(ring, bits, tables, out);
      last_position = kNoPosition;
      continue;
    }
    last_position = key;
    const int back = position == 0 ? (out[-2] == out[-1] ? 2 : 4) : -key;
    out = Copy(ring, out, out - back, ReadLength(bits));
  }
}

}  // namespace orv::pi
